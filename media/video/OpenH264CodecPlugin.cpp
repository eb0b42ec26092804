#include "media/video/OpenH264CodecPlugin.h"

#include <libyuv.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kMaxBitRateHeadroom = 50000;

void FillEncoderParams(ISVCEncoder* encoder, int width, int height, int bitRate, SEncParamExt& params) {
  encoder->GetDefaultParams(&params);
  params.iUsageType = CAMERA_VIDEO_REAL_TIME;
  params.iPicWidth = width;
  params.iPicHeight = height;
  params.iTargetBitrate = bitRate;
  params.iRCMode = RC_BITRATE_MODE;
  params.fMaxFrameRate = OpenH264CodecPlugin::kMaxFrameRate;
  params.iTemporalLayerNum = 1;
  params.iSpatialLayerNum = 1;

  SSpatialLayerConfig& layer = params.sSpatialLayers[0];
  layer.iVideoWidth = width;
  layer.iVideoHeight = height;
  layer.fFrameRate = OpenH264CodecPlugin::kMaxFrameRate;
  layer.iSpatialBitrate = bitRate;
  layer.iMaxSpatialBitrate = bitRate + kMaxBitRateHeadroom;
  layer.sSliceArgument.uiSliceMode = SM_SIZELIMITED_SLICE;
  layer.sSliceArgument.uiSliceNum = 1;
  layer.sSliceArgument.uiSliceSizeConstraint = OpenH264CodecPlugin::kSliceSizeBytes;

  params.iComplexityMode = LOW_COMPLEXITY;
  params.uiIntraPeriod = OpenH264CodecPlugin::kIntraPeriodFrames;
  params.iNumRefFrame = 1;
  params.eSpsPpsIdStrategy = INCREASING_ID;
  params.bEnableFrameSkip = true;
  params.iMaxBitrate = bitRate + kMaxBitRateHeadroom;
  params.uiMaxNalSize = OpenH264CodecPlugin::kMaxNalBytes;
  params.iMultipleThreadIdc = 1;
}

// A layer's NAL units lie back to back in its buffer, start codes included.
size_t LayerBytes(const SLayerBSInfo& layer) {
  size_t bytes = 0;
  for (int nal = 0; nal < layer.iNalCount; ++nal) bytes += static_cast<size_t>(layer.pNalLengthInByte[nal]);
  return bytes;
}

// The bytes that the frame needs: every NAL unit of every layer.
size_t EncodedFrameBytes(const SFrameBSInfo& info) {
  size_t total = 0;
  for (int layer = 0; layer < info.iLayerNum; ++layer) total += LayerBytes(info.sLayerInfo[layer]);
  return total;
}

size_t CopyEncodedFrame(const SFrameBSInfo& info, uint8_t* output) {
  size_t written = 0;
  for (int layer = 0; layer < info.iLayerNum; ++layer) {
    const SLayerBSInfo& layerInfo = info.sLayerInfo[layer];
    const size_t layerBytes = LayerBytes(layerInfo);
    std::copy(layerInfo.pBsBuf, layerInfo.pBsBuf + layerBytes, output + written);
    written += layerBytes;
  }
  return written;
}

}  // namespace

OpenH264CodecPlugin::~OpenH264CodecPlugin() {
  CloseEncoder();
  CloseDecoder();
}

void OpenH264CodecPlugin::SetEncoderParams(int width, int height, int bitRate) {
  width_ = width;
  height_ = height;
  bitRate_ = bitRate;
}

int OpenH264CodecPlugin::InitEncoder(int width, int height, int bitRate) {
  if (encoder_ == nullptr && WelsCreateSVCEncoder(&encoder_) != 0) {
    encoder_ = nullptr;
    return -1;
  }
  SetEncoderParams(width, height, bitRate);
  // OpenH264 writes its rate-control warnings to stderr otherwise.
  int quiet = WELS_LOG_QUIET;
  encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

  SEncParamExt params;
  FillEncoderParams(encoder_, width, height, bitRate, params);
  if (encoder_->InitializeExt(&params) != cmResultSuccess) return -1;
  int format = videoFormatI420;
  encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  inputRate_ = InputFrameRate(kMaxFrameRate, kMaxFrameRate);
  encoderReady_ = true;
  return 0;
}

int OpenH264CodecPlugin::InitDecoder() {
  if (decoder_ == nullptr && WelsCreateDecoder(&decoder_) != 0) {
    decoder_ = nullptr;
    return -3;
  }
  int quiet = WELS_LOG_QUIET;
  decoder_->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);

  SDecodingParam params = {};
  params.sVideoProperty.size = sizeof params.sVideoProperty;
  params.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  params.eEcActiveIdc = ERROR_CON_DISABLE;
  params.bParseOnly = false;
  if (decoder_->Initialize(&params) != cmResultSuccess) return -3;
  decoderReady_ = true;
  return 0;
}

int OpenH264CodecPlugin::EncodeRGB24(uint8_t* output, size_t capacity, const uint8_t* source, int width, int height,
                                     int64_t timeStampMs, bool* keyFrame) {
  *keyFrame = false;
  // I420 needs whole chroma samples: odd sizes are refused.
  if (source == nullptr || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return -5;
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  const int chromaWidth = width / 2;
  i420_.resize(lumaBytes * 3 / 2);
  uint8_t* y = i420_.data();
  uint8_t* u = y + lumaBytes;
  uint8_t* v = u + lumaBytes / 4;
  if (libyuv::RGB24ToI420(source, width * 3, y, width, u, chromaWidth, v, chromaWidth, width, height) != 0) return -5;
  const int bytes = EncodeI420(i420_.data(), width, height, timeStampMs, output, capacity, keyFrame);
  return bytes > 0 ? bytes : -5;
}

int OpenH264CodecPlugin::EncodeI420(const uint8_t* source, int width, int height, int64_t timeStampMs,
                                    uint8_t* output, size_t capacity, bool* keyFrame) {
  if (encoder_ == nullptr || !encoderReady_ || source == nullptr || output == nullptr) return -1;
  // OpenH264 would scale another size to the open one without a word.
  if (width != width_ || height != height_) return -1;
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  SSourcePicture picture = {};
  picture.iColorFormat = videoFormatI420;
  picture.iStride[0] = width;
  picture.iStride[1] = width / 2;
  picture.iStride[2] = width / 2;
  // OpenH264 reads the planes only.
  uint8_t* planes = const_cast<uint8_t*>(source);
  picture.pData[0] = planes;
  picture.pData[1] = planes + lumaBytes;
  picture.pData[2] = planes + lumaBytes * 5 / 4;
  picture.iPicWidth = width;
  picture.iPicHeight = height;
  picture.uiTimeStamp = timeStampMs;
  // In bit-rate mode each picture gets the bit rate over the frame rate that
  // the encoder was told; the stamps alone only feed its maximum-rate check.
  if (inputRate_.Add(timeStampMs)) {
    float rate = inputRate_.Rate();
    encoder_->SetOption(ENCODER_OPTION_FRAME_RATE, &rate);
  }

  SFrameBSInfo info = {};
  if (encoder_->EncodeFrame(&picture, &info) != cmResultSuccess) return 0;
  switch (info.eFrameType) {
    case videoFrameTypeIDR:
    case videoFrameTypeI:
      *keyFrame = true;
      break;
    case videoFrameTypeP:
    case videoFrameTypeIPMixed:
      *keyFrame = false;
      break;
    default:  // invalid or skipped: no output for this frame
      return -1;
  }
  const size_t needed = EncodedFrameBytes(info);
  if (needed == 0 || needed > capacity || needed != static_cast<size_t>(info.iFrameSizeInBytes)) return -1;
  return static_cast<int>(CopyEncodedFrame(info, output));
}

int OpenH264CodecPlugin::DecodeToRGB24(const uint8_t* data, size_t length, uint8_t* output, size_t capacity,
                                       int* width, int* height) {
  I420View picture;
  const int decoded = DecodeToI420(data, length, &picture);
  if (decoded <= 0) return decoded;
  const size_t bytes = static_cast<size_t>(picture.width) * picture.height * 3;
  if (bytes > capacity || !I420ToBGR24(picture, output)) return -5;
  *width = picture.width;
  *height = picture.height;
  return static_cast<int>(bytes);
}

int OpenH264CodecPlugin::DecodeToI420(const uint8_t* data, size_t length, I420View* picture) {
  if (decoder_ == nullptr || !decoderReady_) return -3;
  if (data == nullptr || length == 0) return -4;
  if (length > static_cast<size_t>(INT32_MAX)) return -5;

  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info = {};
  if (decoder_->DecodeFrameNoDelay(data, static_cast<int>(length), planes, &info) != dsErrorFree) return -5;
  if (info.iBufferStatus != 1) return -5;
  const SSysMEMBuffer& decoded = info.UsrData.sSystemBuffer;
  // Both chroma planes have the second stride.
  const I420View view{planes[0],          planes[1],          planes[2],       decoded.iStride[0],
                      decoded.iStride[1], decoded.iStride[1], decoded.iWidth, decoded.iHeight};
  if (view.Empty()) return -5;
  *picture = view;
  return static_cast<int>(I420Picture::BytesFor(view.width, view.height));
}

void OpenH264CodecPlugin::CloseEncoder() {
  if (encoder_ == nullptr) return;
  encoder_->Uninitialize();
  WelsDestroySVCEncoder(encoder_);
  encoder_ = nullptr;
  encoderReady_ = false;
}

void OpenH264CodecPlugin::ForceKeyFrame() {
  if (encoderReady_) encoder_->ForceIntraFrame(true);
}

void OpenH264CodecPlugin::CloseDecoder() {
  if (decoder_ == nullptr) return;
  decoder_->Uninitialize();
  WelsDestroyDecoder(decoder_);
  decoder_ = nullptr;
  decoderReady_ = false;
}
