// Cue sheets. libcue reads the sheet; a scan of its lines beforehand gives
// what libcue does not keep (line numbers, each FILE's type, CATALOG, which
// gaps are PREGAP silence) and refuses, with the line, what libcue would
// misread or complain about a character at a time. The files' lengths come
// from their decoders (sound files) or their size (raw sectors). PREGAP and
// POSTGAP are silence that is in no file; INDEX 00 gaps are in the file,
// the track's own or, when the INDEX 00 stands before the track's FILE
// (EAC's gaps appended to the track before), the end of the one before.
#include <libcue.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "host/image/cd_text_packs.h"
#include "host/image/image_files.h"
#include "host/image/image_readers.h"
#include "host/image/layout_builder.h"
#include "host/image/sheet_names.h"
#include "host/image/sheet_text.h"
#include "host/image/stderr_capture.h"
#include "os2/cddb_id.h"

namespace host {
namespace {

constexpr std::size_t kMaxLine = 4096;

struct SheetFile {
  int line = 0;
  std::string name;
  std::string type;  // BINARY, MOTOROLA, WAVE, AIFF, MP3, FLAC
};

struct SheetTrack {
  int line = 0;
  // Index into Sheet::files: the FILE its INDEX 01 stands in (until the
  // INDEX 01 is read, the FILE of the TRACK statement).
  int file = -1;
  // The FILE before, when the track's INDEX 00 stands there: EAC's layout
  // with the gaps appended to the track before, whose file ends in this
  // track's pregap. -1 otherwise.
  int gapFile = -1;
  int index0File = -1;
  long pregap = 0;   // PREGAP frames (silence)
  long postgap = 0;  // POSTGAP frames (silence)
  std::string title;
  std::string performer;
  std::string mode;  // as written, in capitals
  bool index1 = false;
  bool knownMode = true;  // a mode libcue reads; an unknown one is a placeholder for data
  bool data() const { return mode != "AUDIO"; }
};

struct Sheet {
  std::string text;  // as libcue is given it: keywords in capitals, no BOM, no CR
  std::vector<SheetFile> files;
  std::vector<SheetTrack> tracks;
  std::string catalog;
  std::string title;
  std::string performer;
  std::string cdTextFile;  // CDTEXTFILE's name, as written
  int cdTextLine = 0;
  std::uint32_t remDiscId = 0;  // REM DISCID, the CDDB identifier EAC writes; 0 without one
  int firstTrack = 1;
  std::vector<std::string> notes;
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsKeyword(const std::string& word) {
  static const char* const kKeywords[] = {"REM",        "CATALOG",   "CDTEXTFILE", "FILE",     "TRACK",   "INDEX",
                                          "PREGAP",     "POSTGAP",   "FLAGS",      "ISRC",     "TITLE",   "PERFORMER",
                                          "SONGWRITER", "COMPOSER",  "ARRANGER",   "MESSAGE",  "DISC_ID", "GENRE",
                                          "TOC_INFO1",  "TOC_INFO2", "UPC_EAN",    "SIZE_INFO"};
  for (const char* k : kKeywords)
    if (word == k) return true;
  return false;
}

// mm:ss:ff in frames, -1 when it is not one.
long Msf(const std::string& word) {
  int m = 0, s = 0, f = 0;
  char tail = 0;
  if (std::sscanf(word.c_str(), "%3d:%2d:%2d%c", &m, &s, &f, &tail) != 3) return -1;
  if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return -1;
  return (static_cast<long>(m) * 60 + s) * 75 + f;
}

// Splits a line into words; a quoted word keeps its spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') ++i;
        word += line[i++];
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// A data track with only data tracks after it, and an audio track before:
// an enhanced CD's data session, which the player never plays, and which a
// ripper may not have read (an unknown mode, a file that is not there).
bool TrailingData(const Sheet& sheet, std::size_t t) {
  if (!sheet.tracks[t].data()) return false;
  for (std::size_t after = t + 1; after < sheet.tracks.size(); ++after)
    if (!sheet.tracks[after].data()) return false;
  for (std::size_t before = 0; before < t; ++before)
    if (!sheet.tracks[before].data()) return true;
  return false;
}

std::optional<Sheet> ScanSheet(const std::string& input, const std::string& name, std::string& reason) {
  Sheet sheet;
  std::string_view text = input;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  auto fail = [&](const std::string& what) {
    reason = Verdict(what, name, number);
    return std::nullopt;
  };
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) return fail("longer than " + std::to_string(kMaxLine) + " characters");
    for (const char c : line) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        return fail(std::string("a control character, ") + code + ", in the line");
      }
    }
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    const std::string keyword = Upper(words[0]);
    if (!IsKeyword(keyword)) return fail("unknown statement \"" + ShownName(words[0]) + "\"");
    // libcue is given each statement it reads written out plainly, in
    // capitals, from the words checked here, and nothing else: on what it
    // does not expect it complains a character at a time.
    std::string plain;
    if (keyword == "FILE") {
      if (words.size() != 3) return fail("FILE needs a name and a type");
      const std::string type = Upper(words[2]);
      if (type != "BINARY" && type != "MOTOROLA" && type != "WAVE" && type != "AIFF" && type != "MP3" && type != "FLAC")
        return fail("unknown FILE type \"" + ShownName(words[2]) + "\"");
      if (words[1].empty() || words[1].find('"') != std::string::npos)
        return fail("FILE name \"" + ShownName(words[1]) + "\" cannot be read");
      // libcue is not told the name: the file is found here, and a name
      // written on Windows (with backslashes) would upset its reading.
      plain = "FILE \"file\" " + type;
      sheet.files.push_back({number, words[1], type});
    } else if (keyword == "TRACK") {
      if (words.size() != 3) return fail("TRACK needs a number and a mode");
      if (sheet.tracks.size() == 99) return fail("more than 99 tracks");
      if (sheet.files.empty()) return fail("TRACK before any FILE");
      const int track = words[1].size() <= 2 && words[1].find_first_not_of("0123456789") == std::string::npos
                            ? std::atoi(words[1].c_str())
                            : -1;
      if (track < 1 || track > 99) return fail("\"" + ShownName(words[1]) + "\" is not a track number");
      if (sheet.tracks.empty()) sheet.firstTrack = track;
      if (track != sheet.firstTrack + static_cast<int>(sheet.tracks.size()))
        return fail("TRACK " + words[1] + " out of order");
      const std::string mode = Upper(words[2]);
      static const char* const kModes[] = {"AUDIO",      "MODE1/2048", "MODE1/2352", "MODE2/2336",
                                           "MODE2/2352", "CDI/2336",   "CDI/2352"};
      // A mode libcue does not read (EAC's "MODEx/2xxx" for a data track
      // it did not read) is judged once the sheet is read: a trailing
      // data track may keep its place in the table.
      const bool known = std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes);
      if (!known && (mode.empty() || mode.size() > 16 || mode.find('"') != std::string::npos))
        return fail("unknown track mode \"" + ShownName(words[2]) + "\"");
      if (!sheet.tracks.empty() && !sheet.tracks.back().index1)
        return fail("track " + std::to_string(sheet.tracks.size()) + " has no INDEX 01");
      plain = "TRACK " + std::to_string(track) + " " + (known ? mode : std::string("MODE1/2352"));
      SheetTrack entry;
      entry.line = number;
      entry.file = static_cast<int>(sheet.files.size()) - 1;
      entry.mode = mode;
      entry.knownMode = known;
      sheet.tracks.push_back(entry);
    } else if (keyword == "INDEX" || keyword == "PREGAP" || keyword == "POSTGAP") {
      const std::size_t want = keyword == "INDEX" ? 3 : 2;
      if (words.size() != want) return fail(keyword + " needs " + (want == 3 ? "a number and a time" : "a time"));
      const long frames = Msf(words.back());
      if (frames < 0) return fail("\"" + ShownName(words.back()) + "\" is not a time mm:ss:ff");
      if (sheet.tracks.empty()) return fail(keyword + " before any TRACK");
      plain = keyword + " ";
      if (keyword == "INDEX") {
        const int index = words[1].size() <= 2 && words[1].find_first_not_of("0123456789") == std::string::npos
                              ? std::atoi(words[1].c_str())
                              : -1;
        if (index < 0) return fail("\"" + ShownName(words[1]) + "\" is not an index number");
        const int current = static_cast<int>(sheet.files.size()) - 1;
        if (index == 0) sheet.tracks.back().index0File = current;
        if (index == 1) {
          sheet.tracks.back().index1 = true;
          sheet.tracks.back().file = current;
        }
        plain += std::to_string(index) + " ";
      }
      plain += words.back();
      if (keyword == "PREGAP") sheet.tracks.back().pregap = frames;
      if (keyword == "POSTGAP") sheet.tracks.back().postgap = frames;
    } else if (keyword == "FLAGS") {
      if (sheet.tracks.empty()) return fail("FLAGS before any TRACK");
      plain = "FLAGS";
      for (std::size_t w = 1; w < words.size(); ++w) {
        const std::string flag = Upper(words[w]);
        if (flag != "DCP" && flag != "4CH" && flag != "PRE" && flag != "SCMS" && flag != "DATA")
          return fail("unknown flag \"" + ShownName(words[w]) + "\"");
        plain += " " + flag;
      }
      if (words.size() == 1) plain.clear();
    } else if (keyword == "ISRC") {
      const std::string isrc = words.size() == 2 ? Upper(words[1]) : std::string();
      if (sheet.tracks.empty() || isrc.size() != 12 ||
          isrc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
        sheet.notes.push_back(Verdict("ISRC left out", name, number));
      else
        plain = "ISRC " + isrc;
    } else if (keyword == "CATALOG") {
      if (words.size() == 2 && words[1].size() == 13 && words[1].find_first_not_of("0123456789") == std::string::npos)
        sheet.catalog = words[1];
      else
        sheet.notes.push_back(Verdict("CATALOG left out", name, number));
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      // Read here, not through libcue: its cdtext_get shares its name with
      // libcdio's, which the program also links, and the wrong one is called.
      std::string value;
      for (std::size_t w = 1; w < words.size(); ++w) value += (w > 1 ? " " : "") + words[w];
      if (sheet.tracks.empty())
        (keyword == "TITLE" ? sheet.title : sheet.performer) = value;
      else
        (keyword == "TITLE" ? sheet.tracks.back().title : sheet.tracks.back().performer) = value;
    } else if (keyword == "CDTEXTFILE") {
      if (words.size() == 2 && !words[1].empty()) {
        sheet.cdTextFile = words[1];
        sheet.cdTextLine = number;
      } else {
        sheet.notes.push_back(Verdict("CDTEXTFILE without a name, left out", name, number));
      }
    } else if (keyword == "REM" && words.size() == 3 && Upper(words[1]) == "DISCID" && words[2].size() == 8 &&
               words[2].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
      sheet.remDiscId = static_cast<std::uint32_t>(std::strtoul(words[2].c_str(), nullptr, 16));
    }
    // REM and the other CD-Text statements are not for libcue.
    sheet.text += plain;
    sheet.text += '\n';
  }
  if (sheet.tracks.empty()) {
    reason = Verdict("no tracks", name);
    return std::nullopt;
  }
  if (!sheet.tracks.back().index1) {
    number = sheet.tracks.back().line;
    return fail("track " + std::to_string(sheet.tracks.size()) + " has no INDEX 01");
  }
  for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
    SheetTrack& track = sheet.tracks[t];
    number = track.line;
    if (!track.knownMode && !TrailingData(sheet, t))
      return fail("unknown track mode \"" + ShownName(track.mode) + "\"");
    if (track.index0File < 0 || track.index0File == track.file) continue;
    // INDEX 00 in the FILE before INDEX 01's: the gap is that file's end.
    if (track.index0File != track.file - 1)
      return fail("INDEX 00 and INDEX 01 of track " + std::to_string(sheet.firstTrack + static_cast<int>(t)) +
                  " are FILEs apart");
    track.gapFile = track.index0File;
  }
  return sheet;
}

long BlockBytes(enum TrackMode mode) {
  switch (mode) {
    case MODE_MODE1:
    case MODE_MODE2_FORM1:
      return 2048;
    case MODE_MODE2:
      return 2336;
    case MODE_MODE2_FORM2:
      return 2324;
    case MODE_MODE2_FORM_MIX:
      return 2332;
    default:
      return 2352;
  }
}

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// A CD-Text file holds no more than eight blocks of 256 packs.
constexpr std::uint64_t kMaxCdTextFileBytes = 8 * 256 * kCdTextPackBytes + 5;

// The CDTEXTFILE beside the sheet: CD-Text packs as a burner writes them,
// bare or behind the 4-byte header of the drive's answer (its length and
// two reserved bytes), perhaps with a zero byte after. Its packs become the
// disc's CD-Text; a file that is not there or is no CD-Text is a note.
void ReadCdTextFile(const Sheet& sheet, const SheetNames& names, const std::string& sheetName, DiscImage& image) {
  if (sheet.cdTextFile.empty()) return;
  auto note = [&](const std::string& what) {
    image.notes.push_back(
        Verdict("CDTEXTFILE \"" + ShownName(names.Shown(sheet.cdTextFile)) + "\" " + what + ", left out", sheetName,
                sheet.cdTextLine));
  };
  std::vector<std::string> found;
  const std::string path = names.Find(sheet.cdTextFile, found);
  if (path.empty()) return note("not found");
  std::string why;
  auto file = RegularFile::Open(path, why);
  if (!file) return note("cannot be read (" + why + ")");
  if (file->size() > kMaxCdTextFileBytes) return note("larger than CD-Text can be");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->size()));
  if (!file->ReadAt(0, bytes.data(), bytes.size())) return note("cannot be read");
  std::size_t from = 0;
  std::size_t size = bytes.size();
  if (size % kCdTextPackBytes != 0) {
    // The header's length counts the packs and its two reserved bytes.
    const std::size_t length = size >= 4 ? std::size_t{bytes[0]} << 8 | bytes[1] : 0;
    if (size >= 4 && (size - 4) % kCdTextPackBytes == 1 && bytes.back() == 0) --size;
    if (size < 4 || (size - 4) % kCdTextPackBytes != 0 || length != size - 2) return note("holds no CD-Text packs");
    from = 4;
  }
  if (size == from) return note("holds no CD-Text packs");
  for (std::size_t at = from; at < size; at += kCdTextPackBytes) {
    if (bytes[at] < 0x80 || bytes[at] > 0x8F) return note("holds no CD-Text packs");
  }
  for (const std::string& n : found) image.notes.push_back(Verdict(n, sheetName, sheet.cdTextLine));
  image.cdText.packs.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                            bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace

std::optional<DiscImage> ParseCueSheet(const std::string& input, const std::string& directory, const std::string& name,
                                       std::string& reason) {
  SheetText decoded(input);
  if (!decoded.notText().empty()) {
    reason = Verdict("not text but " + decoded.notText(), name);
    return std::nullopt;
  }
  auto sheet = ScanSheet(decoded.text(), name, reason);
  if (!sheet) return std::nullopt;
  std::unique_ptr<Cd, void (*)(Cd*)> cd(nullptr, cd_delete);
  {
    StderrCapture capture;
    cd.reset(cue_parse_string(sheet->text.c_str()));
    const std::string complaint = capture.Finish();
    if (!complaint.empty()) {
      reason = Verdict(complaint, name);
      return std::nullopt;
    }
  }
  if (!cd) {
    reason = Verdict("not a cue sheet", name);
    return std::nullopt;
  }
  const int count = cd_get_ntrack(cd.get());
  if (count != static_cast<int>(sheet->tracks.size())) {
    reason = Verdict("not a cue sheet libcue can read", name);
    return std::nullopt;
  }

  DiscImage image;
  image.catalog = sheet->catalog;
  image.notes = sheet->notes;
  image.toc.firstTrack = sheet->firstTrack;
  image.cdText.title = sheet->title;
  image.cdText.performer = sheet->performer;
  std::vector<std::string> fileNames;
  for (const SheetFile& file : sheet->files) fileNames.push_back(file.name);
  if (!sheet->cdTextFile.empty()) fileNames.push_back(sheet->cdTextFile);
  const SheetNames names = ChooseNameCodePage(fileNames, directory, name, decoded, image.notes);

  // Each FILE, found and opened once.
  struct Opened {
    std::string path;
    bool raw = false;  // its bytes are samples (BINARY, MOTOROLA)
    std::optional<SoundFileInfo> sound;
    std::uint64_t bytes = 0;  // raw: its size
    SampleFormat format = SampleFormat::kRawLittleEndian;
  };
  std::vector<std::optional<Opened>> opened(sheet->files.size());
  // The file, or nullptr with reason set; absent says it was not found.
  auto open = [&](int index, bool& absent) -> const Opened* {
    absent = false;
    auto& slot = opened[static_cast<std::size_t>(index)];
    if (slot) return &*slot;
    const SheetFile& file = sheet->files[static_cast<std::size_t>(index)];
    std::vector<std::string> found;
    const std::string path = names.Find(file.name, found);
    if (path.empty()) {
      absent = true;
      reason = Verdict("cannot find FILE \"" + ShownName(names.Shown(file.name)) + "\"", name, file.line);
      return nullptr;
    }
    for (const std::string& note : found) image.notes.push_back(Verdict(note, name, file.line));
    Opened o;
    o.path = path;
    // Bytes are samples only where the sheet says so; a file called WAVE
    // (or AIFF, MP3, FLAC) is decoded, or the disc is refused.
    o.raw = file.type == "BINARY" || file.type == "MOTOROLA";
    std::string why;
    if (!o.raw) {
      o.sound = ProbeSoundFile(path, why);
      if (!o.sound) {
        reason = why;
        return nullptr;
      }
    } else if (IsSoundFileName(path)) {
      // A WAVE or FLAC file called BINARY: read raw, its header would play
      // as a click and its samples (FLAC's above all) as noise.
      o.sound = ProbeSoundFile(path, why);
      if (o.sound) {
        image.notes.push_back(Verdict("a sound file, not " + file.type + ", read as one", BaseName(path)));
        o.raw = false;
      }
    }
    if (o.raw) {
      auto raw = RegularFile::Open(path, why);
      if (!raw) {
        reason = why;
        return nullptr;
      }
      o.bytes = raw->size();
    }
    o.format = file.type == "MOTOROLA" ? SampleFormat::kRawBigEndian : SampleFormat::kRawLittleEndian;
    slot = std::move(o);
    return &*slot;
  };
  auto trackAt = [&](int t) { return cd_get_track(cd.get(), t + 1); };
  auto number = [&](int t) { return std::to_string(sheet->firstTrack + t); };
  auto sheetTrack = [&](int t) -> const SheetTrack& { return sheet->tracks[static_cast<std::size_t>(t)]; };

  LayoutBuilder layout;
  // A file's part from frame from on: its samples, then silence for what
  // the file lacks; for a data track, silence. byte: where a raw part begins.
  auto layPart = [&](const Opened& file, bool audio, long from, std::uint64_t frames, std::uint64_t byte) {
    if (!audio) {
      layout.Silence(frames * SAMPLES_PER_FRAME);
    } else if (file.raw) {
      const std::uint64_t want = frames * AUDIO_FRAME_BYTES;
      const std::uint64_t have = file.bytes > byte ? std::min(want, (file.bytes - byte) / 4 * 4) : 0;
      layout.Raw(file.path, file.format, byte, have / 4);
      layout.Silence((want - have) / 4);
    } else {
      const std::uint64_t first = static_cast<std::uint64_t>(from) * SAMPLES_PER_FRAME;
      const std::uint64_t want = frames * SAMPLES_PER_FRAME;
      const std::uint64_t have = file.sound->frames > first ? std::min(want, file.sound->frames - first) : 0;
      layout.Sound(file.path, file.sound->channels, first, have);
      layout.Silence(want - have);
    }
  };
  auto soundFrames = [](const Opened& file) {
    return static_cast<long>((file.sound->frames + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME);
  };

  long gapFrames = 0;  // the part of the file before that is the next track's pregap, once laid
  int i = 0;
  while (i < count) {
    // The tracks whose INDEX 01 stands in one FILE.
    const int fileIndex = sheetTrack(i).file;
    const SheetFile& sheetFile = sheet->files[static_cast<std::size_t>(fileIndex)];
    int last = i;
    while (last + 1 < count && sheetTrack(last + 1).file == fileIndex) ++last;
    bool absent = false;
    const Opened* file = open(fileIndex, absent);
    // A trailing data track may lack its file: it keeps its place in the
    // table, and nothing of it is played.
    bool keptWithout = absent;
    for (int t = i; t <= last; ++t) keptWithout = keptWithout && TrailingData(*sheet, static_cast<std::size_t>(t));
    if (file == nullptr && !keptWithout) return std::nullopt;
    reason.clear();
    const Track* lastTrack = trackAt(last);

    // A gap in the file before that was not laid with its own tracks (a
    // file that holds nothing but the first track's pregap): laid here.
    if (const int gapFile = sheetTrack(i).gapFile; gapFile >= 0 && (i == 0 || sheetTrack(i - 1).file != gapFile)) {
      const Opened* before = open(gapFile, absent);
      if (before == nullptr) return std::nullopt;
      const long index0 = track_get_index(trackAt(i), 0);
      const long frames = before->raw ? static_cast<long>((before->bytes + AUDIO_FRAME_BYTES - 1) / AUDIO_FRAME_BYTES)
                                      : soundFrames(*before);
      if (index0 > frames) {
        reason = Verdict("INDEX 00 of track " + number(i) + " after the end of its file", name, sheetTrack(i).line);
        return std::nullopt;
      }
      const bool audio = !sheetTrack(i).data();
      layPart(*before, audio, index0, static_cast<std::uint64_t>(frames - index0),
              static_cast<std::uint64_t>(index0) * AUDIO_FRAME_BYTES);
      gapFrames = frames - index0;
    }

    // Where each track's part of the file begins (INDEX 00, else INDEX 01),
    // in frames of the file. The first part begins at the file's start.
    std::vector<long> cut;
    for (int t = i; t <= last; ++t) {
      const Track* track = trackAt(t);
      const long index0 = sheetTrack(t).gapFile >= 0 ? -1 : track_get_index(track, 0);
      const long index1 = track_get_index(track, 1);
      const int at = sheetTrack(t).line;
      if (index1 < 0) {
        reason = Verdict("track " + number(t) + " has no INDEX 01", name, at);
        return std::nullopt;
      }
      if (index0 >= 0 && index0 > index1) {
        reason = Verdict("INDEX 00 after INDEX 01", name, at);
        return std::nullopt;
      }
      const long from = index0 >= 0 ? index0 : index1;
      if (!cut.empty() && from <= track_get_index(trackAt(t - 1), 1)) {
        reason = Verdict("track " + number(t) + " does not start after track " + number(t - 1), name, at);
        return std::nullopt;
      }
      cut.push_back(t == i ? 0 : from);
    }
    // The file's length in frames, a part of a frame counting as one.
    long fileFrames = 0;
    if (file == nullptr) {
      fileFrames = track_get_index(lastTrack, 1) + 1;  // not known: see the last track below
    } else if (file->raw) {
      std::uint64_t before = 0;
      for (int t = i; t < last; ++t)
        before += static_cast<std::uint64_t>(cut[static_cast<std::size_t>(t - i + 1)] -
                                             cut[static_cast<std::size_t>(t - i)]) *
                  static_cast<std::uint64_t>(BlockBytes(track_get_mode(trackAt(t))));
      const auto block = static_cast<std::uint64_t>(BlockBytes(track_get_mode(lastTrack)));
      const std::uint64_t rest = file->bytes > before ? file->bytes - before : 0;
      fileFrames = cut.back() + static_cast<long>((rest + block - 1) / block);
      if (file->bytes < before) fileFrames = cut.back();
    } else {
      fileFrames = soundFrames(*file);
    }
    if (file != nullptr && track_get_index(lastTrack, 1) >= fileFrames) {
      reason = Verdict("track " + number(last) + " starts after the end of its file", name, sheetTrack(last).line);
      return std::nullopt;
    }
    // The next track's INDEX 00 in this file: this file ends in its gap.
    long end = fileFrames;
    if (last + 1 < count && sheetTrack(last + 1).gapFile == fileIndex) {
      end = track_get_index(trackAt(last + 1), 0);
      if (end <= track_get_index(lastTrack, 1)) {
        reason = Verdict("track " + number(last + 1) + " does not start after track " + number(last), name,
                         sheetTrack(last + 1).line);
        return std::nullopt;
      }
      if (file != nullptr && end > fileFrames) {
        reason = Verdict("INDEX 00 of track " + number(last + 1) + " after the end of its file", name,
                         sheetTrack(last + 1).line);
        return std::nullopt;
      }
    }

    std::uint64_t byte = 0;  // where the current part begins in a raw file
    for (int t = i; t <= last; ++t) {
      const Track* track = trackAt(t);
      const SheetTrack& line = sheetTrack(t);
      const long from = cut[static_cast<std::size_t>(t - i)];
      long to = t < last ? cut[static_cast<std::size_t>(t - i + 1)] : end;
      const long index0 = line.gapFile >= 0 ? -1 : track_get_index(track, 0);
      const long index1 = track_get_index(track, 1);
      const bool audio = !line.data() && track_is_set_flag(track, FLAG_DATA) == 0;
      const std::string kept = "data track " + number(t) + " kept in the table, not played";
      if (file == nullptr) {
        // No file: a trailing data track. Its length is the disc's last
        // second by the sheet's REM DISCID when that is this disc's, else
        // the least a track may have, four seconds.
        std::string length = ", its length not known, taken as 4 s";
        if (t == last) to = index1 + 300;
        if (t == last && t == count - 1 && sheet->remDiscId != 0) {
          const std::uint64_t start = (layout.at() / SAMPLES_PER_FRAME) + static_cast<std::uint64_t>(line.pregap) +
                                      static_cast<std::uint64_t>(index1 - from);
          std::int32_t sums = 0;
          for (const DiscToc::Track& before : image.toc.tracks)
            sums += CddbDigitSum(static_cast<std::int32_t>(before.start / FRAMES_PER_SECOND));
          sums += CddbDigitSum(static_cast<std::int32_t>(start / FRAMES_PER_SECOND));
          const std::uint32_t seconds = (sheet->remDiscId >> 8) & 0xFFFF;
          const std::uint32_t first = image.toc.tracks.empty() ? static_cast<std::uint32_t>(start / FRAMES_PER_SECOND)
                                                               : image.toc.tracks.front().start / FRAMES_PER_SECOND;
          const std::uint64_t leadOut = (std::uint64_t{seconds} + first) * FRAMES_PER_SECOND;
          const bool ours = (sheet->remDiscId & 0xFF) == static_cast<std::uint32_t>(count) &&
                            (sheet->remDiscId >> 24) == static_cast<std::uint32_t>(sums % 255);
          if (ours && leadOut > start) {
            to = from + static_cast<long>(leadOut - (start - static_cast<std::uint64_t>(index1 - from)));
            length = ", its end the one REM DISCID gives";
          }
        }
        image.notes.push_back(
            Verdict(kept + ": its FILE \"" + ShownName(names.Shown(sheetFile.name)) + "\" is not there" + length, name,
                    sheetFile.line));
      } else if (!line.knownMode) {
        image.notes.push_back(Verdict(kept + ": mode \"" + ShownName(line.mode) + "\" not known", name, line.line));
      } else if (!audio && !file->raw) {
        if (!TrailingData(*sheet, static_cast<std::size_t>(t))) {
          reason = Verdict("a data track in a sound file", name, line.line);
          return std::nullopt;
        }
        image.notes.push_back(Verdict(kept + ": it stands in a sound file", name, line.line));
      }
      // The gap at the end of the file before comes first, then PREGAP's
      // silence, then the track's part of its file.
      layout.Silence(static_cast<std::uint64_t>(line.pregap) * SAMPLES_PER_FRAME);
      const std::uint64_t partStart = layout.at();
      const std::uint64_t frames = static_cast<std::uint64_t>(to - from);
      const auto block = static_cast<std::uint64_t>(BlockBytes(track_get_mode(track)));
      if (file == nullptr)
        layout.Silence(frames * SAMPLES_PER_FRAME);
      else
        layPart(*file, audio, from, frames, byte);
      byte += frames * block;
      layout.Silence(static_cast<std::uint64_t>(line.postgap) * SAMPLES_PER_FRAME);

      DiscToc::Track entry;
      const long lead = index1 - from;  // frames of the file before INDEX 01
      entry.start = static_cast<std::uint32_t>(partStart / SAMPLES_PER_FRAME + static_cast<std::uint64_t>(lead));
      std::uint8_t control = 0;
      if (!audio) control |= 0x4;
      if (track_is_set_flag(track, FLAG_PRE_EMPHASIS) != 0) control |= 0x1;
      if (track_is_set_flag(track, FLAG_COPY_PERMITTED) != 0) control |= 0x2;
      if (track_is_set_flag(track, FLAG_FOUR_CHANNEL) != 0) control |= 0x8;
      entry.control = control;
      TrackDetail detail;
      detail.pregap = static_cast<std::uint32_t>(line.pregap + (index0 >= 0 ? index1 - index0 : 0));
      if (line.gapFile >= 0) {
        detail.pregap = static_cast<std::uint32_t>(gapFrames + line.pregap + index1);
        gapFrames = 0;
      }
      // An index outside its track, or not after the one before it, marks
      // nothing a drive could seek to: it is left out, and the track stays.
      long previous = index1;
      for (int n = 2; n < 100; ++n) {
        const long index = track_get_index(track, n);
        if (index < 0) break;
        const bool outside = index <= index1 || index >= to;
        if (outside || index <= previous) {
          image.notes.push_back(Verdict("INDEX " + std::to_string(n) +
                                            (outside ? " outside its track" : " not after the index before it") +
                                            ", left out",
                                        name, line.line));
          continue;
        }
        detail.indexes.push_back(entry.start + static_cast<std::uint32_t>(index - index1));
        previous = index;
      }
      detail.isrc = Text(track_get_isrc(track));
      detail.title = line.title;
      detail.performer = line.performer;
      image.toc.tracks.push_back(entry);
      image.details.push_back(std::move(detail));
    }
    // The rest of the file is the next track's pregap.
    if (end < fileFrames && file != nullptr) {
      const bool audio = !sheetTrack(last + 1).data();
      layPart(*file, audio, end, static_cast<std::uint64_t>(fileFrames - end), byte);
      gapFrames = fileFrames - end;
    }
    i = last + 1;
  }
  image.toc.leadOut = static_cast<std::uint32_t>(layout.frame());
  image.layout = layout.Take();
  for (std::size_t t = 0; t + 1 < image.toc.tracks.size(); ++t) {
    if (image.toc.tracks[t + 1].start <= image.toc.tracks[t].start) {
      reason = Verdict("track " + std::to_string(sheet->firstTrack + static_cast<int>(t) + 1) + " has no length", name,
                       sheet->tracks[t + 1].line);
      return std::nullopt;
    }
  }
  if (std::string why = ImageProblem(image); !why.empty()) {
    reason = Verdict(why, name);
    return std::nullopt;
  }
  ReadCdTextFile(*sheet, names, name, image);
  decoded.DecodeTitles(image);
  return image;
}

std::optional<DiscImage> ReadCueSheet(const std::string& path, std::string& reason) {
  auto text = ReadTextFile(path, kMaxSheetBytes, reason);
  if (!text) return std::nullopt;
  return ParseCueSheet(*text, DirectoryOf(path), BaseName(path), reason);
}

}  // namespace host
