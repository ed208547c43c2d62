# make run   build, then start the player on the built-in demo disc
# make test  build, then the whole suite
# make bench the figures (CPU, terminal bytes, key latency, start-up, memory, sound, image readers)
# make install  PREFIX=/usr/local DESTDIR=

BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages building and running the program need.
PACKAGES = cmake g++ make pkg-config libncurses-dev libcdio-dev libcdio-paranoia-dev libcue-dev \
           libsndfile1-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev \
           libasound2-dev libpulse-dev libuchardet-dev libdiscid-dev libcurl4-openssl-dev \
           nlohmann-json3-dev libsystemd-dev
# What the tests and the benchmarks need as well: the test framework, python3 (the test
# servers and scripts), tmux (the terminal tests), a sound server and its tools (pactl,
# pacat, parec, paplay) and ALSA's pulse plugin, a session bus, playerctl and busctl
# (systemd's), the encoders the tests make sound files with, and cd-info.
TEST_PACKAGES = libgtest-dev python3 tmux pulseaudio pulseaudio-utils libasound2-plugins dbus \
                playerctl systemd ffmpeg wavpack libcdio-utils
FORMAT_PACKAGES = clang-format
FUZZ_PACKAGES = clang libclang-rt-14-dev

.PHONY: all deps test-deps fuzz-deps configure test-configure build run test bench install fuzz sanitize tsan clean \
        format-check format

all: build

# Every package missing, on one line.
deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || printf '%s ' $$p; done); \
	missing=$${missing% }; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; install them with:"; \
	    echo "  sudo apt-get install $$missing"; \
	    exit 1; \
	  fi; \
	fi

test-deps:
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(TEST_PACKAGES) $(EXTRA_PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(FUZZ_PACKAGES)"

# A new build folder leaves the tests out (what they need may not be there);
# make test turns them on.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_TESTS=OFF $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

test-configure: test-deps $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DZQ_TESTS=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	ZEMBROVALITHQUARNEX_DRIVES="$${ZEMBROVALITHQUARNEX_DRIVES-J=demo}" ./$(BUILD)/zembrovalithquarnex $(ARGS)

test: test-configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: test-deps build
	bash bench/run.sh ./$(BUILD)/zembrovalithquarnex

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The suite once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# but for the terminal tests that measure time alone (label timing).
sanitize: test-deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DZQ_SANITIZE=ON -DZQ_WERROR=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) -LE timing

# The threaded tests under ThreadSanitizer, with no suppressions.
TSAN_TARGETS ?= test_audio test_audio_threads test_titles test_cddb test_host test_host_threads test_bus_threads test_player_wake
tsan: test-deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=Debug -DZQ_TSAN=ON -DZQ_WERROR=ON
	cmake --build $(BUILD)-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	for t in $(TSAN_TARGETS); do TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./$(BUILD)-tsan/tests/$$t || exit 1; done

# The fuzzers, each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DZQ_FUZZ=ON -DZQ_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	bash fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz $(BUILD)-tsan

# Layout: every C++ file as clang-format lays it out.
FORMAT_FILES = $$(git ls-files '*.cpp' '*.h')
format-check:
	@$(MAKE) --no-print-directory deps PACKAGES="$(FORMAT_PACKAGES)"
	clang-format --dry-run -Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)
