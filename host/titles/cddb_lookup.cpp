/*
 * Finds a disc's titles in the local cache or on a CDDB server. A server lookup checks the key,
 * resolves the host, opens a Conversation, sends the query, lets Choose pick one match, reads that
 * entry, parses it and hands it to the cache. Conversation hides whether commands travel over one
 * lasting connection or as separate HTTP requests, so Open must succeed before Ask in both cases.
 * The step that fails leaves its reason in a Stop, which becomes the answer's note.
 */
#include "host/titles/cddb_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "host/image/utf8.h"
#include "host/titles/bounded_connection.h"
#include "host/titles/cddb_entry.h"

#ifndef ZQ_VERSION
#define ZQ_VERSION "0"
#endif

namespace host {
namespace {

constexpr const char* kClient = "zembrovalithquarnex";

// Track numbers end at 99, so the last one is checked too: 95 offsets from track 5 end at 99 and
// pass, 96 would end at 100 and fail. The size is tested first, which keeps the cast small.
bool KeyIsUsable(const DiscKey& key) {
  return !key.offsets.empty() && key.offsets.size() <= 99 && key.seconds > 0 && key.firstTrack >= 1 &&
         key.firstTrack + static_cast<int>(key.offsets.size()) - 1 <= 99;
}

std::string IdText(std::uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// The three-digit code that starts a reply, or -1. It must be followed by a blank, a hyphen or the
// end of the line: "210 ok" gives 210, "2100" gives -1. Callers need no separate test for -1, as
// it matches none of their codes and ends as "not CDDB".
int Code(std::string_view line) {
  if (line.size() < 3) return -1;
  int code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
  return code;
}

// A server's line for a note: cleaned, and short.
std::string Quoted(std::string_view line) {
  std::string text = CleanTitle(line);
  if (text.size() > 80) {
    std::size_t cut = 0, pos = 0;
    char32_t code = 0;
    // Steps by whole characters, so the cut does not fall inside a UTF-8 sequence. It lands on the
    // last character start at or before byte 77, which with the dots makes at most 80 bytes.
    while (pos < text.size() && pos <= 77) {
      cut = pos;
      NextCodePoint(text, pos, code);
    }
    text = text.substr(0, cut) + "...";
  }
  return "\"" + text + "\"";
}

// The word comes from the server and goes into the next command and into the cache path, so
// blanks, dots, slashes and line ends are all refused.
bool IsCategory(std::string_view word) {
  if (word.empty() || word.size() > 20) return false;
  for (char c : word) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

bool IsDiscId(std::string_view word) {
  if (word.size() != 8) return false;
  for (char c : word) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// "CATEGORY DISCID ..." of a match line.
bool MatchOf(std::string_view line, std::string& category, std::string& discid) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(' ', first + 1);
  category = std::string(line.substr(0, first));
  // With no second blank, npos as the length takes the rest of the line. Both outputs are set even
  // when the result is false.
  discid = std::string(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
  return IsCategory(category) && IsDiscId(discid);
}

// Why the lookup ended without titles.
struct Stop {
  std::string why;
};

// One command's answer: its first line and, for a list, the lines up to
// the closing ".".
struct Reply {
  std::string head;
  std::vector<std::string> lines;
  std::string body;  // the lines as they came, for an entry
};

// The conversation, by the CDDB protocol or over HTTP.
class Conversation {
 public:
  Conversation(const CddbOptions& options, const std::string& address)
      : options_(options), address_(address), budget_(LookupBudget::For(options.timeout, options.maxBytes)) {}

  // Greets the server (the CDDB protocol: the banner, hello, proto 6).
  bool Open(Stop& stop) {
    // Over HTTP there is nothing to greet: each command makes its own connection and carries the
    // hello with it.
    if (options_.setting.kind == CddbSetting::Kind::kHttp) return true;
    connection_ = std::make_unique<BoundedConnection>(budget_);
    if (!Check(connection_->Connect(address_, options_.setting.port), stop)) return false;
    std::string line;
    if (!Check(connection_->ReadLine(line), stop)) return false;
    const int banner = Code(line);
    // 200 and 201 both welcome the client; 201 only means that the server takes no submissions,
    // which are not made here.
    if (banner != 200 && banner != 201) {
      stop.why = banner >= 400 && banner < 600 ? "the server refused the connection: " + Quoted(line)
                                               : "an answer that is not CDDB";
      return false;
    }
    if (!Check(connection_->Send("cddb hello " + Hello(' ') + "\r\n"), stop)) return false;
    if (!Check(connection_->ReadLine(line), stop)) return false;
    const int hello = Code(line);
    // 402 says that the greeting was already made, which is as good as accepted.
    if (hello != 200 && hello != 402) {
      stop.why = "the server refused the greeting: " + Quoted(line);
      return false;
    }
    if (!Check(connection_->Send("proto 6\r\n"), stop)) return false;
    return Check(connection_->ReadLine(line), stop);  // whatever it says, the entry is read as it comes
  }

  // Sends a command and reads its reply; a list (codes 210, 211) or entry
  // up to its closing line.
  bool Ask(const std::string& command, Reply& reply, Stop& stop) {
    if (options_.setting.kind == CddbSetting::Kind::kHttp) return AskOverHttp(command, reply, stop);
    if (!Check(connection_->Send(command + "\r\n"), stop)) return false;
    if (!Check(connection_->ReadLine(reply.head), stop)) return false;
    // Any other reply is complete with its first line; reading on would wait for a line that need
    // not come.
    if (!HasList(reply.head)) return true;
    for (;;) {
      std::string line;
      const Outcome outcome = connection_->ReadLine(line);
      // Tested before Check, which would report a plain hang-up: here the server closed in the
      // middle of a list, and the lines so far are not used.
      if (outcome == Outcome::kClosed) {
        stop.why = "the entry was cut short";
        return false;
      }
      if (!Check(outcome, stop)) return false;
      if (line == ".") return true;
      Keep(reply, line);
    }
  }

  void Close() {
    // The reply to quit is not read and a failed send does not matter. Over HTTP connection_ is
    // never set, so nothing is sent.
    if (connection_) connection_->Send("quit\r\n");
  }

 private:
  static bool HasList(const std::string& head) {
    const int code = Code(head);
    return code == 210 || code == 211;
  }
  // Undoes the protocol's dot stuffing: ".." becomes ".". Callers must test for the closing "."
  // before they call this, or a stuffed line would pass for the end.
  static void Keep(Reply& reply, std::string line) {
    if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.erase(0, 1);  // a dot doubled
    reply.body += line + "\n";
    reply.lines.push_back(std::move(line));
  }

  // The gap is a blank in the protocol's command and '+' in a URL's query, where a blank cannot
  // stand.
  std::string Hello(char gap) const {
    const CddbSetting& s = options_.setting;
    return s.helloUser + gap + s.helloHost + gap + kClient + gap + ZQ_VERSION;
  }

  bool Check(Outcome outcome, Stop& stop) const {
    if (outcome == Outcome::kDone) return true;
    stop.why = OutcomeText(outcome, options_.timeout, options_.maxBytes);
    if (outcome == Outcome::kClosed) stop.why = "the server hung up";
    return false;
  }

  bool AskOverHttp(const std::string& command, Reply& reply, Stop& stop) {
    std::string query = "cmd=";
    // Only blanks need encoding, as the commands are made of plain words, digits and checked match
    // fields: "cddb read rock 1234abcd" becomes "cddb+read+rock+1234abcd".
    for (char c : command) query += c == ' ' ? '+' : c;
    query += "&hello=" + Hello('+') + "&proto=6";
    const CddbSetting& s = options_.setting;
    BoundedConnection connection(budget_);
    if (!Check(connection.Connect(address_, s.port), stop)) return false;
    // HTTP/1.0 rules out a chunked reply, which the reading below would not decode.
    const std::string request = "GET " + s.path + "?" + query + " HTTP/1.0\r\nHost: " + s.host + ":" +
                                std::to_string(s.port) + "\r\nUser-Agent: " + kClient + "/" + ZQ_VERSION +
                                "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n";
    if (!Check(connection.Send(request), stop)) return false;
    std::string status;
    if (!Check(connection.ReadLine(status), stop)) return false;
    // In "HTTP/1.0 200 OK" the code is at 9 to 11; the size is tested first because substr throws
    // past the end. Redirects are not followed and end here as well.
    if (status.substr(0, 5) != "HTTP/" || status.size() < 12 || status.substr(9, 3) != "200") {
      stop.why = "the server answered " + Quoted(status);
      return false;
    }
    // The body ends where the server hangs up, or after its Content-Length.
    std::size_t length = static_cast<std::size_t>(-1);
    for (std::string header;;) {
      if (!Check(connection.ReadLine(header), stop)) return false;
      if (header.empty()) break;
      std::string name = header.substr(0, header.find(':'));
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      // A header without a colon is all name and fails the size test, so substr stays in range.
      if (name == "content-length" && header.size() > name.size() + 1) {
        const std::string value = header.substr(name.size() + 1);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        // A length that is no number or reaches maxBytes is ignored, and the body is then read as
        // one of unknown length.
        if (end != value.c_str() && n < options_.maxBytes) length = static_cast<std::size_t>(n);
      }
    }
    std::string body;
    if (!Check(connection.ReadToEnd(body, length), stop)) return false;
    std::size_t start = 0;
    bool first = true, closed = false;
    // Splits the body as ReadLine would: the first line is the head, the rest a list up to ".".
    // Whatever follows the dot is ignored.
    while (start < body.size() && !closed) {
      std::size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      std::string line = body.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (first) {
        reply.head = std::move(line);
        first = false;
        if (!HasList(reply.head)) return true;
      } else if (line == ".") {
        closed = true;
      } else {
        Keep(reply, std::move(line));
      }
    }
    if (first) {
      stop.why = "an answer that is not CDDB";
      return false;
    }
    // Without the closing dot the body was truncated, so it fails rather than pass for a shorter
    // entry.
    if (!closed) {
      stop.why = "the entry was cut short";
      return false;
    }
    return true;
  }

  // Both are references: the options and the address must outlive the conversation.
  const CddbOptions& options_;
  const std::string& address_;
  LookupBudget budget_;
  std::unique_ptr<BoundedConnection> connection_;
};

// Which entry to read, from the query's reply; false with the reason.
bool Choose(const Reply& reply, std::string& category, std::string& discid, Stop& stop) {
  const int code = Code(reply.head);
  if (code == 202) {
    stop.why = "no match";
    return false;
  }
  if (code == 200) {
    if (MatchOf(std::string_view(reply.head).substr(4), category, discid)) return true;
  } else if (code == 210 || code == 211) {
    // 210: exact matches, the first is taken; 211: inexact ones, taken
    // only when there is but one.
    if (code == 211 && reply.lines.size() > 1) {
      stop.why = std::to_string(reply.lines.size()) + " inexact matches, none taken";
      return false;
    }
    // Only the first line is tried; if it is malformed, the others are not looked at.
    if (!reply.lines.empty() && MatchOf(reply.lines.front(), category, discid)) return true;
  } else if (code == 409 || code == 431 || code == 500 || code == 530) {
    stop.why = "the server refused the greeting: " + Quoted(reply.head);
    return false;
  } else if (code >= 400 && code < 600) {
    stop.why = "the server answered " + Quoted(reply.head);
    return false;
  }
  stop.why = "an answer that is not CDDB";
  return false;
}

}  // namespace

TitleAnswer LookUpInCache(const DiscKey& key, const std::string& cacheDir) {
  TitleAnswer answer;
  if (cacheDir.empty() || !KeyIsUsable(key)) return answer;
  answer.titles = ReadCddbEntry(cacheDir, key);
  // LookUpDisc goes by this flag: an entry without titles counts as a miss and the server is
  // asked.
  answer.fromCache = !answer.titles.Empty();
  return answer;
}

TitleAnswer LookUpDisc(const DiscKey& key, const CddbOptions& options) {
  TitleAnswer answer = LookUpInCache(key, options.cacheDir);
  if (answer.fromCache) return answer;
  return LookUpOnServer(key, options);
}

TitleAnswer LookUpOnServer(const DiscKey& key, const CddbOptions& options) {
  TitleAnswer answer;
  if (options.setting.kind == CddbSetting::Kind::kOff) return answer;
  const std::string server = CddbServerName(options.setting);
  // Builds a fresh answer, so a failed lookup carries a note and no titles.
  const auto note = [&](const std::string& why) {
    TitleAnswer none;
    none.note = "CDDB " + server + ": disc " + IdText(key.id) + ": " + why;
    return none;
  };
  if (!KeyIsUsable(key)) return note("no table of contents to ask with");
  std::string address, why;
  if (!ResolveIpv4(options.setting.host, address, why)) return note(why);

  Conversation talk(options, address);
  Stop stop;
  if (!talk.Open(stop)) return note(stop.why);
  // Disc id, track count, each offset, then the length in seconds: "cddb query 1234abcd 2 150
  // 20000 400".
  std::string query = "cddb query " + IdText(key.id) + " " + std::to_string(key.offsets.size());
  for (std::uint32_t offset : key.offsets) query += " " + std::to_string(offset);
  query += " " + std::to_string(key.seconds);
  Reply matches;
  std::string category, discid;
  if (!talk.Ask(query, matches, stop) || !Choose(matches, category, discid, stop)) return note(stop.why);
  Reply entry;
  if (!talk.Ask("cddb read " + category + " " + discid, entry, stop)) return note(stop.why);
  talk.Close();
  if (Code(entry.head) != 210) {
    const int code = Code(entry.head);
    return note(code >= 400 && code < 600 ? "the server answered " + Quoted(entry.head) : "an answer that is not CDDB");
  }
  answer.titles = TitlesFromCddbEntry(entry.body, key);
  if (answer.titles.Empty()) return note("an entry without titles");
  // Filed under the id of the disc asked about, not the match's, which can differ for an inexact
  // one. The result is not used: a failed write still leaves the titles to return.
  WriteCddbEntry(options.cacheDir, category, key, key.id, answer.titles);
  return answer;
}

}  // namespace host
