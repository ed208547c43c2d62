#include "host/titles/cddb_lookup.h"

#include <arpa/inet.h>
#include <cddb/cddb.h>
#include <locale.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "host/titles/cddb_entry.h"

namespace host {
namespace {

// libcddb keeps state for the whole process: its compiled patterns and log
// handler, set up once here and only read after, and a memo of the
// categories discs were found in, which only cache lookups touch: one of
// those at a time. A server lookup (its cache off) can run beside them.
std::mutex g_cacheMemo;
// libcddb connects through gethostbyname, whose answer lives in one buffer
// of the C library's: two server lookups at once in one process would
// write it together. A run asks the server from one thread; this holds for
// every other caller too (tests run several lookups one after another).
std::mutex g_serverLookup;

// What libcddb's log says of the lookup under way on this thread. Its
// public calls do not tell an exact match list (210) from an inexact one
// (211), nor an answer that ended with its closing dot from one cut short;
// its debug log does. The handler also keeps libcddb from writing on the
// terminal, which it does by default.
struct Heard {
  int code = -1;        // the last response code
  bool closed = false;  // a network line "." came
};
thread_local Heard* t_heard = nullptr;

void Listen(cddb_log_level_t /*level*/, const char* message) {
  if (t_heard == nullptr || message == nullptr) return;
  const std::string_view text(message);
  constexpr std::string_view kCode = "...code = ";
  if (text.substr(0, kCode.size()) == kCode) {
    t_heard->code = std::atoi(message + kCode.size());
  } else if (text == "...[N] line = '.'") {
    t_heard->closed = true;
  }
}

void InstallListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    cddb_log_set_handler(Listen);
    cddb_log_set_level(CDDB_LOG_NONE);
    if (std::getenv("HOME") != nullptr) libcddb_init();
  });
}

// libcddb parses with POSIX patterns, which under a UTF-8 locale do not
// match a line holding Latin-1 bytes: this thread reads them in the C locale.
class CLocale {
 public:
  CLocale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
    if (c_ != static_cast<locale_t>(nullptr)) old_ = uselocale(c_);
  }
  ~CLocale() {
    if (c_ == static_cast<locale_t>(nullptr)) return;
    uselocale(old_);
    freelocale(c_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t c_;
  locale_t old_ = LC_GLOBAL_LOCALE;
};

// Everything a lookup holds while libcddb works for it.
class Session {
 public:
  Session() {
    InstallListener();
    t_heard = &heard;
    // cddb_new() reads HOME unchecked for its default cache folder.
    if (std::getenv("HOME") != nullptr) conn = cddb_new();
    if (conn != nullptr) {
      cddb_set_client(conn, "zembrovalithquarnex", "1.0");
      disc = cddb_disc_new();
    }
  }
  ~Session() {
    if (disc != nullptr) cddb_disc_destroy(disc);
    if (conn != nullptr) cddb_destroy(conn);
    t_heard = nullptr;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Ready() const { return conn != nullptr && disc != nullptr; }
  // The disc as the query gives it: our table of contents.
  void Describe(const DiscKey& key) {
    for (std::uint32_t offset : key.offsets) {
      cddb_track_t* track = cddb_track_new();
      cddb_track_set_frame_offset(track, static_cast<int>(offset));
      cddb_disc_add_track(disc, track);
    }
    cddb_disc_set_length(disc, key.seconds);
    cddb_disc_calc_discid(disc);
    id = cddb_disc_get_discid(disc);
  }

  CLocale locale;
  Heard heard;
  cddb_conn_t* conn = nullptr;
  cddb_disc_t* disc = nullptr;
  unsigned int id = 0;  // as libcddb computes it (and names cache files)
};

std::string Text(const char* text) { return text == nullptr ? std::string() : CleanTitle(text); }

DiscTitles TitlesOf(cddb_disc_t* disc, int firstTrack) {
  DiscTitles titles;
  titles.performer = Text(cddb_disc_get_artist(disc));
  titles.title = Text(cddb_disc_get_title(disc));
  const int count = cddb_disc_get_track_count(disc);
  for (int i = 0; i < count && firstTrack + i <= 99; ++i) {
    cddb_track_t* track = cddb_disc_get_track(disc, i);
    if (track == nullptr) continue;
    TrackTitle entry{Text(cddb_track_get_title(track)), Text(cddb_track_get_artist(track))};
    if (!entry.title.empty() || !entry.performer.empty()) titles.tracks[firstTrack + i] = std::move(entry);
  }
  return titles;
}

bool KeyIsUsable(const DiscKey& key) {
  return !key.offsets.empty() && key.offsets.size() <= 99 && key.seconds > 0 && key.firstTrack >= 1 &&
         key.firstTrack + static_cast<int>(key.offsets.size()) - 1 <= 99;
}

std::string IdText(std::uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// The host's IPv4 address as text. libcddb resolves names itself under a
// SIGALRM alarm and a handler it installs for the whole process, which
// would fire on whichever thread the kernel picks; given an address, its
// resolver returns at once and the alarm never rings.
bool Resolve(const std::string& host, std::string& address, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    why = std::string("cannot find the host (") + gai_strerror(rc) + ")";
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  if (!ok) {
    why = "cannot find the host";
    return false;
  }
  address = text;
  return true;
}

// Why a libcddb call failed, in a few words.
std::string Failure(cddb_conn_t* conn, int savedErrno, std::chrono::seconds timeout) {
  if (savedErrno == ETIMEDOUT || savedErrno == EAGAIN)
    return "no answer within " + std::to_string(timeout.count()) + " s";
  if (savedErrno == ECONNREFUSED) return "connection refused";
  const cddb_error_t error = cddb_errno(conn);
  if (error == CDDB_ERR_INVALID_RESPONSE || error == CDDB_ERR_UNKNOWN || error == CDDB_ERR_UNEXPECTED_EOF ||
      error == CDDB_ERR_TRACK_NOT_FOUND)
    return "an answer that is not CDDB";
  return cddb_error_str(error);
}

}  // namespace

CddbAnswer LookUpInCache(const DiscKey& key, const std::string& cacheDir) {
  CddbAnswer answer;
  if (cacheDir.empty() || !KeyIsUsable(key)) return answer;
  const std::lock_guard<std::mutex> lock(g_cacheMemo);
  Session session;
  if (!session.Ready()) return answer;
  session.Describe(key);
  cddb_cache_set_dir(session.conn, cacheDir.c_str());
  cddb_cache_only(session.conn);
  if (cddb_query(session.conn, session.disc) < 1) return answer;
  if (!cddb_read(session.conn, session.disc)) return answer;
  answer.titles = TitlesOf(session.disc, key.firstTrack);
  answer.fromCache = !answer.titles.Empty();
  return answer;
}

CddbAnswer LookUpDisc(const DiscKey& key, const CddbOptions& options) {
  CddbAnswer answer = LookUpInCache(key, options.cacheDir);
  if (answer.fromCache) return answer;
  return LookUpOnServer(key, options);
}

CddbAnswer LookUpOnServer(const DiscKey& key, const CddbOptions& options) {
  CddbAnswer answer;
  if (options.setting.kind == CddbSetting::Kind::kOff) return answer;
  const std::string server = CddbServerName(options.setting);
  const auto note = [&](const std::string& why) {
    CddbAnswer none;
    none.note = "CDDB " + server + ": disc " + IdText(key.id) + ": " + why;
    return none;
  };
  if (!KeyIsUsable(key)) return note("no table of contents to ask with");
  std::string address, why;
  if (!Resolve(options.setting.host, address, why)) return note(why);

  const std::lock_guard<std::mutex> oneAtATime(g_serverLookup);
  Session session;
  if (!session.Ready()) return note("libcddb needs HOME to be set");
  session.Describe(key);
  cddb_conn_t* conn = session.conn;
  cddb_cache_disable(conn);  // entries are cached here, once whole
  cddb_set_server_name(conn, address.c_str());
  cddb_set_server_port(conn, options.setting.port);
  cddb_set_timeout(conn, static_cast<unsigned int>(std::max<long long>(1, options.timeout.count())));
  if (options.setting.kind == CddbSetting::Kind::kHttp) {
    cddb_http_enable(conn);
    cddb_set_http_path_query(conn, options.setting.path.c_str());
  }

  errno = 0;
  const int matches = cddb_query(conn, session.disc);
  if (matches < 0) return note(Failure(conn, errno, options.timeout));
  if (matches == 0) return note("no match");
  const int code = session.heard.code;
  // 200: one exact match; 210: exact matches, the first is taken; 211:
  // inexact ones, taken only when there is but one.
  if (code == 211 && matches > 1) return note(std::to_string(matches) + " inexact matches, none taken");
  if (code != 200 && code != 210 && code != 211) return note("an answer that is not CDDB");
  const std::string category = cddb_disc_get_category_str(session.disc);

  session.heard.closed = false;
  errno = 0;
  if (!cddb_read(conn, session.disc)) return note(Failure(conn, errno, options.timeout));
  if (!session.heard.closed) return note("the entry was cut short");
  answer.titles = TitlesOf(session.disc, key.firstTrack);
  if (answer.titles.Empty()) return note("an entry without titles");
  WriteCddbEntry(options.cacheDir, category, key, session.id, answer.titles);
  return answer;
}

}  // namespace host
