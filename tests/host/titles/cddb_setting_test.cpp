/*
 * Checks how the text of the server setting and of the hello setting is parsed. Accepted values
 * are compared field by field; refused ones must give an error that starts with the variable's
 * name. The server name shown in notes is built back from a parsed setting.
 */
#include "host/titles/cddb_setting.h"

#include <gtest/gtest.h>

namespace {

using Kind = host::CddbSetting::Kind;

// One accepted value and the fields it must give. "off" and the empty value keep the default host
// and port, and the path is filled only for HTTP.
struct SettingCase {
  const char* value;
  Kind kind;
  const char* host;
  int port;
  const char* path;
};

TEST(CddbSetting, ReadsOffHostPortAndHttpUrls) {
  const SettingCase cases[] = {
      {"", Kind::kCddbp, "gnudb.gnudb.org", 8880, ""},
      {"off", Kind::kOff, "gnudb.gnudb.org", 8880, ""},
      {"cddb.example.org", Kind::kCddbp, "cddb.example.org", 8880, ""},
      {"127.0.0.1:18880", Kind::kCddbp, "127.0.0.1", 18880, ""},
      {"localhost:1", Kind::kCddbp, "localhost", 1, ""},
      {"host:65535", Kind::kCddbp, "host", 65535, ""},
      {"http://gnudb.gnudb.org/~cddb/cddb.cgi", Kind::kHttp, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
      {"http://127.0.0.1:8080/cddb", Kind::kHttp, "127.0.0.1", 8080, "/cddb"},
  };
  for (const SettingCase& c : cases) {
    // A new string for each value, so the check that it stays empty cannot be upset by an earlier
    // one.
    std::string error;
    const auto setting = host::ParseCddbSetting(c.value, error);
    ASSERT_TRUE(setting) << c.value << ": " << error;
    EXPECT_EQ(setting->kind, c.kind) << c.value;
    EXPECT_EQ(setting->host, c.host) << c.value;
    EXPECT_EQ(setting->port, c.port) << c.value;
    EXPECT_EQ(setting->path, c.path) << c.value;
    EXPECT_TRUE(error.empty()) << c.value;
  }
}

TEST(CddbSetting, AMalformedValueIsOneLineNamingTheVariable) {
  // Ports 0 and 65536 lie just outside the range whose ends, 1 and 65535, are accepted above. An
  // http value needs a path longer than "/", while https and ftp are refused whatever follows.
  const char* bad[] = {
      "host:",       "host:0",       "host:65536",   "host:88a",    ":8880",          "ho st",        "host:8880:1",
      "http://host", "http://host/", "http://:80/x", "https://h/x", "ftp://h/x",      "http://h:0/x", "http://h/a b",
      "Off!",        "-host",        "a..b",         "host:123456", "http://h/x?y=1", "h\xC3\xA9te",
  };
  for (const char* value : bad) {
    std::string error;
    EXPECT_FALSE(host::ParseCddbSetting(value, error)) << value;
    EXPECT_EQ(error.rfind("ZEMBROVALITHQUARNEX_CDDB: ", 0), 0u) << value << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << value;
  }
}

TEST(CddbSetting, NamesTheServerForNotes) {
  std::string error;
  // The default port is written out even though the value was empty.
  EXPECT_EQ(host::CddbServerName(*host::ParseCddbSetting("", error)), "gnudb.gnudb.org:8880");
  EXPECT_EQ(host::CddbServerName(*host::ParseCddbSetting("http://h:81/p", error)), "http://h:81/p");
}

}  // namespace

namespace {

TEST(CddbHello, TakesUserAtHostAndRefusesAnythingElse) {
  host::CddbSetting setting;
  std::string error;
  ASSERT_TRUE(host::ParseCddbHello("", setting, error));
  EXPECT_EQ(setting.helloUser, "anonymous");
  EXPECT_EQ(setting.helloHost, "localhost");
  ASSERT_TRUE(host::ParseCddbHello("jane.doe@example.org", setting, error)) << error;
  EXPECT_EQ(setting.helloUser, "jane.doe");
  EXPECT_EQ(setting.helloHost, "example.org");
  for (const char* bad : {"jane", "@host", "jane@", "ja ne@host", "jane@ho st", "jane@host@x", "j+ne@host", "j&x@h"}) {
    // A fresh setting already holds "anonymous", so finding it afterwards shows that the refused
    // value did not replace the user.
    host::CddbSetting kept;
    // Without this, the message of the previous bad value could satisfy the prefix check.
    error.clear();
    EXPECT_FALSE(host::ParseCddbHello(bad, kept, error)) << bad;
    EXPECT_EQ(error.rfind("ZEMBROVALITHQUARNEX_CDDB_HELLO: ", 0), 0u) << bad << ": " << error;
    EXPECT_EQ(kept.helloUser, "anonymous") << bad;
  }
}

}  // namespace
