// Figures for the image readers: the time to read the table of a 99-track
// image (cue sheet, .toc, .nrg), and over a batch of hostile files the
// worst time to a reason and the peak memory of a process that reads one.
// Built and run by bench/images.sh.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/image/disc_image.h"

namespace {

// The scratch directory: main sets it before the first Write and removes it with its contents at
// the end.
std::string folder;

// Creates or empties the file. The unnamed stream closes at the end of its statement, so the bytes
// are in the file before the path is returned. Empty bytes make an empty file that callers then
// stretch with resize_file.
std::string Write(const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  return folder + "/" + name;
}

// Most significant byte first: Be(2352, 4) gives 00 00 09 30. Higher bytes that do not fit are
// dropped.
std::string Be(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// The length counts the data alone, not the eight bytes of id and length before it.
std::string Chunk(const std::string& id, const std::string& data) { return id + Be(data.size(), 4) + data; }

// A Nero image's chunks for tracks of `sectors` each, sectors from byte 0.
std::string NrgChunks(int tracks, long sectors) {
  std::string cues;
  auto entry = [&](int track, int index, long lba) {
    cues += static_cast<char>(1);
    // Track numbers are binary-coded decimal, so track 42 becomes 0x42; 0xAA, the lead-out, is
    // passed through as it is.
    cues += track == 0xAA ? static_cast<char>(0xAA) : static_cast<char>((track / 10) << 4 | track % 10);
    cues += static_cast<char>(index);
    cues += '\0';
    // A negative address goes out in two's complement: -150 becomes FF FF FF 6A.
    cues += Be(static_cast<std::uint32_t>(static_cast<std::int32_t>(lba)), 4);
  };
  entry(0, 0, -150);
  std::string dao = Be(0, 4) + std::string(16, '\0');
  dao += static_cast<char>(1);
  dao += static_cast<char>(tracks);
  for (int t = 0; t < tracks; ++t) {
    entry(t + 1, 1, t * sectors);
    const std::uint64_t at = static_cast<std::uint64_t>(t) * sectors * 2352;
    // The first two offsets are equal, so a track begins with no gap before it, and the third is
    // its end. With 300 sectors a track, the second runs from byte 705,600 to 1,411,200.
    dao += std::string(10, '\0') + Be(2352, 4) + std::string(4, '\0') + Be(at, 8) + Be(at, 8) +
           Be(at + static_cast<std::uint64_t>(sectors) * 2352, 8);
  }
  entry(0xAA, 1, tracks * sectors);
  return Chunk("CUEX", cues) + Chunk("DAOX", dao) + Chunk("END!", "");
}

std::string NrgFile(const std::string& name, int tracks, long sectors, const std::string& chunks) {
  const std::string path = Write(name, "");
  const std::uint64_t audio = static_cast<std::uint64_t>(tracks) * sectors * 2352;
  // Stretches the file over the audio without writing it, which for 99 tracks of 1000 sectors is
  // 232,848,000 bytes.
  std::filesystem::resize_file(path, audio);
  // Appending puts the chunks right behind the audio, so the audio's size is also the offset the
  // footer must give for them.
  std::ofstream(path, std::ios::binary | std::ios::app) << chunks << "NER5" << Be(audio, 8);
  return path;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reads path in a child; its time to the answer, its peak memory in KiB.
void InChild(const std::string& path, double& ms, long& peakKiB, std::string& answer) {
  int out[2];
  if (pipe(out) != 0) return;
  const auto start = std::chrono::steady_clock::now();
  // A process of its own for each file keeps one file's peak memory out of the next one's figure.
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string reason;
    auto image = host::ReadDiscImage(path, reason);
    const std::string text = image ? "read, " + std::to_string(image->toc.tracks.size()) + " tracks" : reason;
    // At most 200 bytes, which fits the parent's buffer and is small enough for a pipe to take in
    // one piece, so a single read gets it all.
    if (write(out[1], text.data(), std::min<std::size_t>(text.size(), 200)) < 0) _exit(1);
    // _exit skips the flushing of stdio buffers; a plain exit could print the parent's pending
    // lines a second time.
    _exit(0);
  }
  // With this copy of the write end open, the read below would never see the end of the pipe if
  // the child died without an answer.
  close(out[1]);
  char buffer[201] = {};
  const ssize_t got = read(out[0], buffer, 200);
  close(out[0]);
  int status = 0;
  rusage usage{};
  // Gives this child's usage alone, where RUSAGE_CHILDREN would give the largest of all children
  // so far.
  wait4(child, &status, 0, &usage);
  ms = Ms(std::chrono::steady_clock::now() - start);
  peakKiB = usage.ru_maxrss;
  answer = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "(no answer)";
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zq-image-bench-XXXXXX";
  // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
  folder = mkdtemp(pattern);

  // 99-track images of the same disc: 99 tracks of 1000 sectors.
  std::filesystem::resize_file(Write("disc.bin", ""), 99ull * 1000 * 2352);
  std::string cue = "FILE \"disc.bin\" BINARY\n";
  std::string toc = "CD_DA\n";
  for (int t = 0; t < 99; ++t) {
    char line[96];
    // Minutes, seconds and frames at 75 frames a second, 4500 a minute: track 6 starts at frame
    // 5000, written 01:06:50.
    std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", t + 1, t * 1000 / 4500,
                  t * 1000 / 75 % 60, t * 1000 % 75);
    cue += line;
  }
  for (int t = 0; t < 99; ++t)
    toc += "TRACK AUDIO\nFILE \"disc.bin\" SWAP " + std::to_string(t * 1000 * 588) + " " + std::to_string(1000 * 588) +
           "\n";
  const std::string images[] = {Write("disc.cue", cue), Write("disc.toc", toc),
                                NrgFile("disc.nrg", 99, 1000, NrgChunks(99, 1000))};
  std::printf("table of a 99-track image (goal <= 2 ms)\n");
  for (const std::string& path : images) {
    std::vector<double> times;
    std::string reason;
    bool ok = true;
    for (int i = 0; i < 200; ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto image = host::ReadDiscImage(path, reason);
      times.push_back(Ms(std::chrono::steady_clock::now() - start));
      // One failed or short read among the 200 marks the whole row as not read.
      ok = ok && image && image->toc.tracks.size() == 99;
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-9s median %.3f ms, worst %.3f ms%s\n", std::filesystem::path(path).filename().c_str(),
                times[times.size() / 2], times.back(), ok ? "" : "  (NOT READ)");
  }

  // Hostile files.
  std::vector<std::pair<std::string, std::string>> hostile;
  // A plain open of a FIFO for reading waits for a writer, and none comes here. InChild has no
  // time limit, so a reader that waited would hang the bench.
  mkfifo((folder + "/fifo.cue").c_str(), 0600);
  hostile.push_back({"a FIFO as the image", folder + "/fifo.cue"});
  mkfifo((folder + "/fifo.bin").c_str(), 0600);
  hostile.push_back({"a FIFO as the track file",
                     Write("fifo-track.cue", "FILE \"fifo.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n")});
  std::filesystem::create_directory(folder + "/folder.toc");
  hostile.push_back({"a folder as the image", folder + "/folder.toc"});
  std::filesystem::resize_file(Write("sparse.cue", ""), 4ull << 30);
  hostile.push_back({"a 4 GiB sparse cue sheet", folder + "/sparse.cue"});
  hostile.push_back({"a 1 MB line", Write("line.cue", "FILE \"disc.bin\" BINARY\nTITLE " + std::string(1000000, 'x'))});
  std::string complaints = "FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n";
  while (complaints.size() < 1000000) complaints += "TITLE a " + std::string(100, 'z') + "\n";
  hostile.push_back({"1 MB of lines libcue complains of", Write("complaints.cue", complaints)});
  std::string tracks;
  for (int t = 0; t < 10000; ++t) tracks += "TRACK AUDIO\nSILENCE 1\n";
  hostile.push_back({"10,000 .toc tracks", Write("tracks.toc", tracks)});
  // The two offsets alternate, so no piece carries on where the one before it ended.
  std::string pieces = "TRACK AUDIO\n";
  while (pieces.size() < 1000000) pieces += "FILE \"disc.bin\" 0 1\nFILE \"disc.bin\" 9 1\n";
  hostile.push_back({"1 MB of one-sample .toc pieces", Write("pieces.toc", pieces)});
  std::string silence = "TRACK AUDIO\n";
  while (silence.size() < 1000000) silence += "SILENCE 99:59:74\n";
  hostile.push_back({"1 MB of SILENCE", Write("silence.toc", silence)});
  const std::string good = NrgChunks(3, 300);
  // The CUEX chunk announces five entries of eight bytes, 40 in all; the cut keeps its eight-byte
  // header and only 32 of them.
  hostile.push_back({"a .nrg cut short", NrgFile("cut.nrg", 3, 300, good.substr(0, 40))});
  std::string zeros;
  for (int i = 0; i < 200000; ++i) zeros += Chunk("ZERO", "");
  hostile.push_back({"a .nrg of 200,000 empty chunks", NrgFile("zeros.nrg", 3, 300, zeros + Chunk("END!", ""))});
  // In 32 bits, 0xFFFFFFF8 plus the eight-byte header comes to 0, so a reader adding them that way
  // would not move forward. substr(8) drops the real id and length.
  hostile.push_back(
      {"a .nrg whose chunk length wraps", NrgFile("wrap.nrg", 3, 300, "CUEX" + Be(0xFFFFFFF8u, 4) + good.substr(8))});
  {
    const std::string path = Write("offset.nrg", std::string(100, '\0'));
    std::ofstream(path, std::ios::binary | std::ios::app) << "NER5" << Be(~0ull, 8);
    hostile.push_back({"a .nrg footer pointing past the end", path});
  }
  std::printf("hostile files (goals: time to a reason <= 100 ms, peak memory <= 16 MiB)\n");
  double worstMs = 0;
  long worstKiB = 0;
  for (const auto& [what, path] : hostile) {
    double ms = 0;
    long kib = 0;
    std::string answer;
    InChild(path, ms, kib, answer);
    worstMs = std::max(worstMs, ms);
    worstKiB = std::max(worstKiB, kib);
    std::printf("  %-38s %7.2f ms %6.1f MiB  %s\n", what.c_str(), ms, kib / 1024.0, answer.c_str());
  }
  std::printf("worst time to a reason %.2f ms, peak memory %.1f MiB\n", worstMs, worstKiB / 1024.0);
  std::filesystem::remove_all(folder);
  return 0;
}
