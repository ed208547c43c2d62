# make run   build, then start the player on the built-in demo disc
# make test  build, then the whole suite
# make bench the figures (CPU, terminal bytes, key latency, start-up, memory, sound, image readers)
# make install  PREFIX=/usr/local DESTDIR=

BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages the build, the tests and the benchmarks need.
PACKAGES = cmake g++ make pkg-config libncurses-dev libcdio-dev libcue-dev libsndfile1-dev \
           libgtest-dev libdiscid-dev tmux clang-format libasound2-dev libpulse-dev pulseaudio \
           python3 libcdio-paranoia-dev libuchardet-dev libcurl4-openssl-dev nlohmann-json3-dev \
           libsystemd-dev dbus playerctl libavformat-dev libavcodec-dev libavutil-dev \
           libswresample-dev ffmpeg wavpack pulseaudio-utils libasound2-plugins libcdio-utils
FUZZ_PACKAGES = clang libclang-rt-14-dev

.PHONY: all deps fuzz-deps configure build run test bench install fuzz sanitize tsan clean format-check format

all: build

deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing build packages; install them with:"; \
	    echo "  sudo apt-get install $$missing"; \
	    exit 1; \
	  fi; \
	fi

fuzz-deps:
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(FUZZ_PACKAGES)"

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	ZEMBROVALITHQUARNEX_DRIVES="$${ZEMBROVALITHQUARNEX_DRIVES-J=demo}" ./$(BUILD)/zembrovalithquarnex $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh ./$(BUILD)/zembrovalithquarnex

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The suite once more with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DZQ_SANITIZE=ON -DZQ_WERROR=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

# The threaded tests under ThreadSanitizer, with no suppressions.
TSAN_TARGETS ?= test_audio test_audio_threads test_titles test_cddb test_host test_host_threads test_bus_threads test_player_wake
tsan: deps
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
format-check: deps
	clang-format --dry-run -Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)
