// The text of a cue sheet or .toc file as it was written. UTF-8 (with or
// without a byte-order mark) is kept; UTF-32 and UTF-16 with a byte-order
// mark, and UTF-16 without one (told by its zero bytes), become UTF-8
// whole, before the file is read; anything else is a legacy code page,
// found once for the whole file by uchardet (Windows-1251 for a Russian
// sheet, code page 932 for a Japanese one, which is what Windows writes
// as Shift JIS), Windows-1252 when it finds none or a Latin-script one (on
// a few short titles those guesses are unsure). The titles read from the
// file are then taken into UTF-8 from that code page; file names and
// keywords stay the bytes they were (sheet_names.h looks for them decoded
// too). Lines may end in CR LF, LF or CR alone. A file that is not text at
// all is told by what it looks like.
#pragma once

#include <string>
#include <string_view>

#include "host/image/disc_image.h"

namespace host {

class SheetText {
 public:
  explicit SheetText(std::string_view file);

  // The file to read: UTF-16 turned into UTF-8, else the bytes as given
  // (also when a UTF-16 mark leads bytes that are not UTF-16).
  const std::string& text() const { return text_; }
  // The encoding found ("UTF-8", "WINDOWS-1251", "CP932", ...).
  const std::string& encoding() const { return encoding_; }
  // Takes the titles from another code page than the one found (one the
  // sheet's FILE names are found in, say).
  void SetEncoding(std::string encoding) { encoding_ = std::move(encoding); }
  // What the file looks like when it is no text at all ("a FLAC file",
  // "a program", "binary data"); empty for text.
  const std::string& notText() const { return notText_; }
  // A text taken from text(), as UTF-8. Bytes the code page cannot take
  // are read as Windows-1252.
  std::string ToUtf8(std::string_view raw) const;
  // The image's titles (the album's and each track's), as UTF-8.
  void DecodeTitles(DiscImage& image) const;

 private:
  std::string text_;
  std::string encoding_ = "UTF-8";
  std::string notText_;
};

// Bytes in a code page iconv knows into UTF-8; false when it does not know
// it or the bytes are not text in it (out is then unchanged).
bool CodePageToUtf8(std::string_view bytes, const std::string& encoding, std::string& out);

}  // namespace host
