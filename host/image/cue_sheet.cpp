// Cue sheets. libcue reads the sheet; a scan of its lines beforehand gives
// what libcue does not keep (line numbers, each FILE's type, CATALOG, which
// gaps are PREGAP silence) and refuses, with the line, what libcue would
// misread or complain about a character at a time. The files' lengths come
// from their decoders (sound files) or their size (raw sectors). PREGAP and
// POSTGAP are silence that is in no file; INDEX 00 gaps are in the file.
#include <libcue.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "host/image/image_files.h"
#include "host/image/image_readers.h"
#include "host/image/layout_builder.h"
#include "host/image/sheet_text.h"
#include "host/image/stderr_capture.h"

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
  int file = -1;     // index into Sheet::files
  long pregap = 0;   // PREGAP frames (silence)
  long postgap = 0;  // POSTGAP frames (silence)
  std::string title;
  std::string performer;
  bool index1 = false;
};

struct Sheet {
  std::string text;  // as libcue is given it: keywords in capitals, no BOM, no CR
  std::vector<SheetFile> files;
  std::vector<SheetTrack> tracks;
  std::string catalog;
  std::string title;
  std::string performer;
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
    for (const char c : line)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return fail("not text");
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
      if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes))
        return fail("unknown track mode \"" + ShownName(words[2]) + "\"");
      if (!sheet.tracks.empty() && !sheet.tracks.back().index1)
        return fail("track " + std::to_string(sheet.tracks.size()) + " has no INDEX 01");
      plain = "TRACK " + std::to_string(track) + " " + mode;
      sheet.tracks.push_back({number, static_cast<int>(sheet.files.size()) - 1, 0, 0, {}, {}, false});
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
        if (index == 1) sheet.tracks.back().index1 = true;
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
    }
    // REM, CDTEXTFILE and the other CD-Text statements are not for libcue.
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

}  // namespace

std::optional<DiscImage> ParseCueSheet(const std::string& input, const std::string& directory, const std::string& name,
                                       std::string& reason) {
  const SheetText decoded(input);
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
  LayoutBuilder layout;
  int i = 0;
  while (i < count) {
    // The tracks that share one FILE statement.
    const SheetFile& file = sheet->files[static_cast<std::size_t>(sheet->tracks[static_cast<std::size_t>(i)].file)];
    int last = i;
    while (last + 1 < count &&
           sheet->tracks[static_cast<std::size_t>(last + 1)].file == sheet->tracks[static_cast<std::size_t>(i)].file)
      ++last;
    std::vector<std::string> found;
    const std::string path = FindImageFile(directory, file.name, found);
    for (const std::string& note : found) image.notes.push_back(Verdict(note, name, file.line));
    if (path.empty()) {
      reason = Verdict("cannot find FILE \"" + ShownName(file.name) + "\"", name, file.line);
      return std::nullopt;
    }
    const Track* lastTrack = cd_get_track(cd.get(), last + 1);
    // Bytes are samples only where the sheet says so; a file called WAVE
    // (or AIFF, MP3, FLAC) is decoded, or the disc is refused.
    bool raw = file.type == "BINARY" || file.type == "MOTOROLA";
    std::optional<SoundFileInfo> sound;
    std::string why;
    if (!raw) {
      sound = ProbeSoundFile(path, why);
      if (!sound) {
        reason = why;
        return std::nullopt;
      }
    } else if (IsSoundFileName(path)) {
      // A WAVE or FLAC file called BINARY: read raw, its header would play
      // as a click and its samples (FLAC's above all) as noise.
      sound = ProbeSoundFile(path, why);
      if (sound) {
        image.notes.push_back(Verdict("a sound file, not " + file.type + ", read as one", BaseName(path)));
        raw = false;
      }
    }
    std::uint64_t fileBytes = 0;
    if (raw) {
      auto opened = RegularFile::Open(path, why);
      if (!opened) {
        reason = why;
        return std::nullopt;
      }
      fileBytes = opened->size();
    }
    const SampleFormat format = file.type == "MOTOROLA" ? SampleFormat::kRawBigEndian : SampleFormat::kRawLittleEndian;

    // Where each track's part of the file begins (INDEX 00, else INDEX 01),
    // in frames of the file, and the byte it begins at.
    std::vector<long> cut;
    for (int t = i; t <= last; ++t) {
      const Track* track = cd_get_track(cd.get(), t + 1);
      const long index0 = track_get_index(track, 0);
      const long index1 = track_get_index(track, 1);
      const int at = sheet->tracks[static_cast<std::size_t>(t)].line;
      if (index1 < 0) {
        reason = Verdict("track " + std::to_string(sheet->firstTrack + t) + " has no INDEX 01", name, at);
        return std::nullopt;
      }
      if (index0 >= 0 && index0 > index1) {
        reason = Verdict("INDEX 00 after INDEX 01", name, at);
        return std::nullopt;
      }
      const long from = index0 >= 0 ? index0 : index1;
      if (!cut.empty() && from <= track_get_index(cd_get_track(cd.get(), t), 1)) {
        reason = Verdict("track " + std::to_string(sheet->firstTrack + t) + " does not start after track " +
                             std::to_string(sheet->firstTrack + t - 1),
                         name, at);
        return std::nullopt;
      }
      cut.push_back(t == i ? 0 : from);
    }
    // The file's length in frames, a part of a frame counting as one.
    long fileFrames = 0;
    std::uint64_t fileSamples = 0;
    if (raw) {
      std::uint64_t before = 0;
      for (int t = i; t < last; ++t)
        before += static_cast<std::uint64_t>(cut[static_cast<std::size_t>(t - i + 1)] -
                                             cut[static_cast<std::size_t>(t - i)]) *
                  static_cast<std::uint64_t>(BlockBytes(track_get_mode(cd_get_track(cd.get(), t + 1))));
      const auto block = static_cast<std::uint64_t>(BlockBytes(track_get_mode(lastTrack)));
      const std::uint64_t rest = fileBytes > before ? fileBytes - before : 0;
      fileFrames = cut.back() + static_cast<long>((rest + block - 1) / block);
      if (fileBytes < before) fileFrames = cut.back();
    } else {
      fileSamples = sound->frames;
      fileFrames = static_cast<long>((fileSamples + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME);
    }
    if (track_get_index(lastTrack, 1) >= fileFrames) {
      reason = Verdict("track " + std::to_string(sheet->firstTrack + last) + " starts after the end of its file", name,
                       sheet->tracks[static_cast<std::size_t>(last)].line);
      return std::nullopt;
    }

    std::uint64_t byte = 0;  // where the current part begins in a raw file
    for (int t = i; t <= last; ++t) {
      const Track* track = cd_get_track(cd.get(), t + 1);
      const SheetTrack& line = sheet->tracks[static_cast<std::size_t>(t)];
      const long from = cut[static_cast<std::size_t>(t - i)];
      const long to = t < last ? cut[static_cast<std::size_t>(t - i + 1)] : fileFrames;
      const long index0 = track_get_index(track, 0);
      const long index1 = track_get_index(track, 1);
      const bool audio = track_get_mode(track) == MODE_AUDIO && track_is_set_flag(track, FLAG_DATA) == 0;
      if (!audio && !raw) {
        reason = Verdict("a data track in a sound file", name, line.line);
        return std::nullopt;
      }
      layout.Silence(static_cast<std::uint64_t>(line.pregap) * SAMPLES_PER_FRAME);
      const std::uint64_t partStart = layout.at();
      // The part of the file from this track's cut to the next one.
      const std::uint64_t frames = static_cast<std::uint64_t>(to - from);
      const auto block = static_cast<std::uint64_t>(BlockBytes(track_get_mode(track)));
      if (!audio) {
        layout.Silence(frames * SAMPLES_PER_FRAME);
      } else if (raw) {
        const std::uint64_t want = frames * AUDIO_FRAME_BYTES;
        const std::uint64_t have = fileBytes > byte ? std::min(want, (fileBytes - byte) / 4 * 4) : 0;
        layout.Raw(path, format, byte, have / 4);
        layout.Silence((want - have) / 4);
      } else {
        const std::uint64_t first = static_cast<std::uint64_t>(from) * SAMPLES_PER_FRAME;
        const std::uint64_t want = frames * SAMPLES_PER_FRAME;
        const std::uint64_t have = fileSamples > first ? std::min(want, fileSamples - first) : 0;
        layout.Sound(path, sound->channels, first, have);
        layout.Silence(want - have);
      }
      byte += frames * block;
      layout.Silence(static_cast<std::uint64_t>(line.postgap) * SAMPLES_PER_FRAME);

      DiscToc::Track entry;
      const long lead = index1 - from;  // INDEX 00 frames in the file before INDEX 01
      entry.start = static_cast<std::uint32_t>(partStart / SAMPLES_PER_FRAME + static_cast<std::uint64_t>(lead));
      std::uint8_t control = 0;
      if (!audio) control |= 0x4;
      if (track_is_set_flag(track, FLAG_PRE_EMPHASIS) != 0) control |= 0x1;
      if (track_is_set_flag(track, FLAG_COPY_PERMITTED) != 0) control |= 0x2;
      if (track_is_set_flag(track, FLAG_FOUR_CHANNEL) != 0) control |= 0x8;
      entry.control = control;
      TrackDetail detail;
      detail.pregap = static_cast<std::uint32_t>(line.pregap + (index0 >= 0 ? index1 - index0 : 0));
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
  decoded.DecodeTitles(image);
  return image;
}

std::optional<DiscImage> ReadCueSheet(const std::string& path, std::string& reason) {
  auto text = ReadTextFile(path, kMaxSheetBytes, reason);
  if (!text) return std::nullopt;
  return ParseCueSheet(*text, DirectoryOf(path), BaseName(path), reason);
}

}  // namespace host
