/*
 * Checks ParseRealDriveSettings, which reads three texts (audio, speed, paranoia) together and
 * gives either the complete settings or no value and an error line. One test holds texts that must
 * be taken, the other texts that must be refused.
 */
#include "host/drive/real_drive_settings.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using Kind = audio::AudioSetting::Kind;
using Route = CdioAudio::Route;

// The audio text sets two fields: "analog" changes only the route, while wav, silent and alsa also
// force the digital one. An empty speed means kDefaultSpeed but "0" stays 0, and "04" is read as
// decimal 4.
TEST(RealDriveSettingsTest, GoodValues) {
  struct Case {
    const char* audio;
    const char* speed;
    const char* paranoia;
    Kind kind;
    Route route;
    int expectSpeed;
    bool expectParanoia;
  };
  const Case cases[] = {
      {"", "", "", Kind::Auto, Route::Auto, kDefaultSpeed, false},
      {"auto", "0", "off", Kind::Auto, Route::Auto, 0, false},
      // Images have no analogue output: they play as with auto.
      {"analog", "8", "on", Kind::Auto, Route::Analog, 8, true},
      {"wav:/tmp/x.wav", "99", "", Kind::Wav, Route::Digital, 99, false},
      {"silent", "1", "", Kind::Silent, Route::Digital, 1, false},
      {"alsa:hw:1", "04", "", Kind::Alsa, Route::Digital, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.audio) + " / " + c.speed + " / " + c.paranoia);
    std::string error;
    const std::optional<RealDriveSettings> settings = ParseRealDriveSettings(c.audio, c.speed, c.paranoia, error);
    // The optional is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->sound.kind, c.kind);
    EXPECT_EQ(settings->route, c.route);
    EXPECT_EQ(settings->speed, c.expectSpeed);
    EXPECT_EQ(settings->paranoia, c.expectParanoia);
  }
}

// Words must match whole and in case: "ON" fails where "on" passes. Speed takes digits only, up to
// 99. Each row spoils one text and leaves the others empty, which is valid, so the variable named
// must be the spoiled one.
TEST(RealDriveSettingsTest, MalformedValuesGiveOneLineNamingTheSetting) {
  struct Case {
    const char* audio;
    const char* speed;
    const char* paranoia;
    const char* variable;
  };
  const Case cases[] = {
      {"analog:x", "", "", "ZEMBROVALITHQUARNEX_AUDIO"}, {"analogue", "", "", "ZEMBROVALITHQUARNEX_AUDIO"},
      {"", "fast", "", "ZEMBROVALITHQUARNEX_SPEED"},     {"", "-1", "", "ZEMBROVALITHQUARNEX_SPEED"},
      {"", "100", "", "ZEMBROVALITHQUARNEX_SPEED"},      {"", "4x", "", "ZEMBROVALITHQUARNEX_SPEED"},
      {"", " 4", "", "ZEMBROVALITHQUARNEX_SPEED"},       {"", "", "yes", "ZEMBROVALITHQUARNEX_PARANOIA"},
      {"", "", "ON", "ZEMBROVALITHQUARNEX_PARANOIA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.audio) + " / " + c.speed + " / " + c.paranoia);
    std::string error;
    EXPECT_FALSE(ParseRealDriveSettings(c.audio, c.speed, c.paranoia, error));
    // rfind with position 0 can match only at the start, so the line has to begin with the
    // variable's name.
    EXPECT_EQ(error.rfind(c.variable, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace host
