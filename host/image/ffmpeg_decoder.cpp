// The FFmpeg decoder (built as a part of its own, ffmpeg_module.h) for what
// libsndfile does not read: WavPack, Monkey's
// Audio, TTA, TAK, ALAC (and AAC) in MP4, Opus. libavformat reads only through
// callbacks on the ByteSource, only the containers those come in, and may
// open no other file (a container's reference to one is refused).
// libswresample turns every sample format into 16-bit interleaved samples,
// and Opus, which decodes at 48 kHz, into 44.1 kHz.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/image/ffmpeg_module.h"

namespace host {
namespace {

constexpr int kIoBufferBytes = 32 * 1024;
constexpr int kCdRate = 44100;
// The containers and decoders it may use: those of the formats it is for.
constexpr const char* kFormats = "wv,ape,tta,tak,mov,ogg,caf";
constexpr const char* kCodecs = "wavpack,ape,tta,tak,alac,aac,opus,libopus,vorbis,flac";
// A read this far past what was decoded last decodes on to it; farther, it seeks.
constexpr std::uint64_t kDecodeOnFrames = 10 * kCdRate;

struct Cursor {
  ByteSource* bytes = nullptr;
  std::uint64_t at = 0;
};

int ReadPacket(void* user, std::uint8_t* into, int bytes) {
  auto* c = static_cast<Cursor*>(user);
  if (bytes <= 0) return 0;
  const std::size_t got = c->bytes->ReadAt(c->at, into, static_cast<std::size_t>(bytes));
  if (got == 0) return AVERROR_EOF;
  c->at += got;
  return static_cast<int>(got);
}

std::int64_t SeekTo(void* user, std::int64_t offset, int whence) {
  auto* c = static_cast<Cursor*>(user);
  const auto size = static_cast<std::int64_t>(c->bytes->size());
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += static_cast<std::int64_t>(c->at);
      break;
    case SEEK_END:
      offset += size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  c->at = static_cast<std::uint64_t>(offset);
  return offset;
}

// A container that names another file gets nothing.
int NoOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

class FfmpegDecoder : public SoundDecoder {
 public:
  explicit FfmpegDecoder(std::unique_ptr<ByteSource>& bytes) : bytes_(std::move(bytes)) {
    cursor_.bytes = bytes_.get();
  }
  ~FfmpegDecoder() override {
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  // Null on success, else what went wrong; the bytes go back to the caller.
  bool Open(std::string& reason, std::unique_ptr<ByteSource>& giveBack) {
    if (!TryOpen(reason)) {
      giveBack = std::move(bytes_);
      return false;
    }
    return true;
  }

  std::uint64_t Read(std::uint64_t at, std::int16_t* out, std::uint64_t frames) override {
    if (at >= info_.frames || swr_ == nullptr) return 0;
    frames = std::min(frames, info_.frames - at);
    if (at < pendingAt_ || at > next_ + kDecodeOnFrames) Seek(at, false);
    DecodeTo(at, at + frames);
    if (at < pendingAt_) {
      // The seek landed past the frame: decode on from the start instead.
      Seek(0, true);
      DecodeTo(at, at + frames);
    }
    const auto channels = static_cast<std::size_t>(info_.channels);
    if (at < pendingAt_ || at >= next_) return 0;
    const std::uint64_t n = std::min(frames, next_ - at);
    const auto from = static_cast<std::size_t>(at - pendingAt_) * channels;
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(from), static_cast<std::size_t>(n) * channels, out);
    return n;
  }

 private:
  bool TryOpen(std::string& reason) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) return Fail(reason, "out of memory");
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, &cursor_, ReadPacket, nullptr, SeekTo);
    if (io_ == nullptr) {
      av_free(buffer);
      return Fail(reason, "out of memory");
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) return Fail(reason, "out of memory");
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = NoOtherFiles;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "codec_whitelist", kCodecs, 0);
    int rc = avformat_open_input(&format_, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return Fail(reason, kNotForFfmpeg);  // format_ is freed
    if ((rc = avformat_find_stream_info(format_, nullptr)) < 0) return Fail(reason, ErrorText(rc));
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0) return Fail(reason, "no audio in it");
    const AVStream* stream = format_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return Fail(reason, "no decoder for its audio");
    codec_ = avcodec_alloc_context3(codec);
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_, stream->codecpar) < 0)
      return Fail(reason, "out of memory");
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", kCodecs, 0);
    rc = avcodec_open2(codec_, codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (rc < 0) return Fail(reason, ErrorText(rc));
    const int channels = codec_->ch_layout.nb_channels;
    const int rate = codec_->sample_rate;
    if (channels < 1 || rate < 1) return Fail(reason, "no channels or no rate");
    opus_ = codec_->codec_id == AV_CODEC_ID_OPUS;
    info_.channels = channels;
    info_.rate = opus_ ? kCdRate : rate;
    // The length, in samples of what comes out.
    const AVRational out{1, info_.rate};
    std::int64_t length = -1;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      length = av_rescale_q(stream->duration, stream->time_base, out);
    else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
      length = av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, out);
    if (length <= 0) return Fail(reason, "its length is unknown");
    info_.frames = static_cast<std::uint64_t>(length);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr) return Fail(reason, "out of memory");
    if (channels <= 2 && !MakeResampler()) return Fail(reason, "its samples cannot be converted");
    return true;
  }

  bool Fail(std::string& reason, const std::string& what) {
    reason = what;
    return false;
  }

  bool MakeResampler() {
    swr_free(&swr_);
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, info_.channels);
    const int rc = swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, info_.rate, &layout, codec_->sample_fmt,
                                       codec_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    return rc >= 0 && swr_init(swr_) >= 0;
  }

  void Drop(std::uint64_t frames) {
    const auto values = static_cast<std::size_t>(frames) * static_cast<std::size_t>(info_.channels);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(values));
    pendingAt_ += frames;
  }

  // Decodes until the pending samples reach end (or the stream ends),
  // keeping none from before at.
  void DecodeTo(std::uint64_t at, std::uint64_t end) {
    while (next_ < end && !ended_) {
      if (at > pendingAt_) Drop(std::min(at, next_) - pendingAt_);
      if (!DecodeMore()) ended_ = true;
    }
  }

  // Starts decoding again near frame at: the pending samples then begin
  // where the first frame's time stamp puts them (at or, with a file whose
  // index is poor, after it), at 0 when the stamps say nothing. From the
  // start, they begin at 0.
  void Seek(std::uint64_t at, bool fromStart) {
    pending_.clear();
    ended_ = false;
    const AVStream* stream = format_->streams[stream_];
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const std::int64_t ts =
        start + av_rescale_q(static_cast<std::int64_t>(at), AVRational{1, info_.rate}, stream->time_base);
    if ((fromStart || av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) &&
        av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
      ended_ = true;
    }
    avcodec_flush_buffers(codec_);
    MakeResampler();
    pendingAt_ = next_ = 0;
    placed_ = fromStart;
  }

  // Decodes the next frame of audio onto the pending samples; false at the
  // end of the stream or on an error that ends it.
  bool DecodeMore() {
    for (int attempts = 0; attempts < 10000; ++attempts) {
      int rc = avcodec_receive_frame(codec_, frame_);
      if (rc == 0) {
        Append();
        av_frame_unref(frame_);
        return true;
      }
      if (rc == AVERROR_EOF) return false;
      if (rc != AVERROR(EAGAIN)) return false;
      rc = av_read_frame(format_, packet_);
      if (rc < 0) {
        avcodec_send_packet(codec_, nullptr);  // drain what the decoder holds
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
    return false;
  }

  void Append() {
    if (!placed_) {
      // Where the first frame after a seek lies.
      placed_ = true;
      const AVStream* stream = format_->streams[stream_];
      const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
      const std::int64_t pts = frame_->best_effort_timestamp;
      std::int64_t at = 0;
      if (pts != AV_NOPTS_VALUE && pts > start)
        at = av_rescale_q(pts - start, stream->time_base, AVRational{1, info_.rate});
      pendingAt_ = next_ = static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0));
    }
    const int room = swr_get_out_samples(swr_, frame_->nb_samples);
    if (room <= 0) return;
    const auto channels = static_cast<std::size_t>(info_.channels);
    const std::size_t old = pending_.size();
    pending_.resize(old + static_cast<std::size_t>(room) * channels);
    std::uint8_t* into = reinterpret_cast<std::uint8_t*>(pending_.data() + old);
    const int got =
        swr_convert(swr_, &into, room, const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    pending_.resize(old + static_cast<std::size_t>(std::max(got, 0)) * channels);
    next_ += static_cast<std::uint64_t>(std::max(got, 0));
  }

  std::unique_ptr<ByteSource> bytes_;
  Cursor cursor_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* swr_ = nullptr;
  int stream_ = -1;
  bool opus_ = false;
  std::vector<std::int16_t> pending_;  // decoded samples not yet read past
  std::uint64_t pendingAt_ = 0;        // the frame pending_ begins at
  std::uint64_t next_ = 0;             // the frame after the last decoded
  bool ended_ = false;
  bool placed_ = true;  // decoding from the start: the first frame is frame 0
};

}  // namespace

}  // namespace host

// The part's entry (ffmpeg_module.h): a decoder the caller owns, or null with
// reason.
extern "C" __attribute__((visibility("default"))) host::SoundDecoder* zq_open_with_ffmpeg(
    std::unique_ptr<host::ByteSource>& bytes, std::string& reason) {
  // Its complaints would land on the player's screen.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  auto decoder = std::make_unique<host::FfmpegDecoder>(bytes);
  if (!decoder->Open(reason, bytes)) return nullptr;
  return decoder.release();
}
