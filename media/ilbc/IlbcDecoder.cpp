#include "media/ilbc/IlbcDecoder.h"

#include <algorithm>

#include "media/ilbc/FrameBitstream.h"
#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/LsfCoding.h"
#include "media/ilbc/ResidualDecoder.h"

namespace ilbc {
namespace {

// Decodes the frame's synthesis filters and excitation; false when the frame
// cannot be decoded.
bool DecodeFrame(const unsigned char* bytes, iLBC_Dec_Inst_t& state, LpcFilter* filters, float* residual) {
  const FrameMode& mode = *state.mode;
  FrameParameters parameters = UnpackFrame(bytes, mode);
  if (!IsDecodable(parameters, mode)) return false;

  float lsf[kMaxLsfSets * kLpcOrder];
  DequantizeLsf(parameters.lsfIndices, mode.lsfSets, lsf);
  StabilizeLsf(lsf, mode.lsfSets);
  SubblockFiltersFromLsf(state.previousLsf, lsf, mode, filters);
  const float* lastLsf = lsf + (mode.lsfSets - 1) * kLpcOrder;
  std::copy(lastLsf, lastLsf + kLpcOrder, state.previousLsf);

  DecodeResidual(parameters, mode, filters, residual);
  RememberDecodedFrame(state.concealment, residual, filters[mode.subblocks - 1], mode.blockLength);
  return true;
}

void ConcealLostFrame(iLBC_Dec_Inst_t& state, LpcFilter* filters, float* residual) {
  const FrameMode& mode = *state.mode;
  ConcealFrame(state.concealment, state.pitchLag, state.previousFrameLost, mode.blockLength, residual, filters[0]);
  for (int s = 1; s < mode.subblocks; ++s) std::copy(filters[0], filters[0] + kLpcOrder + 1, filters[s]);
}

// The enhancer delays the excitation by one sub-block (20 ms) or two
// (30 ms); the synthesis filters follow it, starting with the last ones of
// the previous frame.
void SynthesizeEnhanced(iLBC_Dec_Inst_t& state, const float* residual, const LpcFilter* filters, float* speech) {
  const FrameMode& mode = *state.mode;
  state.pitchLag = EnhanceFrame(state.enhancer, mode, residual, state.previousFrameLost, speech);
  int delayed = mode.frameMs == 20 ? 1 : 2;
  for (int s = 0; s < mode.subblocks; ++s) {
    const float* filter = s < delayed ? state.previousFilters[mode.subblocks - delayed + s] : filters[s - delayed];
    SynthesisFilter(speech + s * kSubblockLength, kSubblockLength, filter, state.synthesisMemory);
  }
}

// Without the enhancer, a later concealment takes its pitch from the last 80
// samples of a 30 ms frame. A 20 ms frame leaves it at the shortest lag: the
// reference decoder searches past the end of 20 ms frames, finds only zeros
// there and stays at that lag, and our concealed frames follow it.
void SynthesizeDirect(iLBC_Dec_Inst_t& state, const float* residual, const LpcFilter* filters, float* speech) {
  const FrameMode& mode = *state.mode;
  state.pitchLag = mode.frameMs == 30 ? PitchLagBefore(residual + mode.blockLength) : kShortestPitchLag;
  std::copy(residual, residual + mode.blockLength, speech);
  for (int s = 0; s < mode.subblocks; ++s) {
    SynthesisFilter(speech + s * kSubblockLength, kSubblockLength, filters[s], state.synthesisMemory);
  }
}

}  // namespace
}  // namespace ilbc

int initDecode(iLBC_Dec_Inst_t* state, int frameMs, int useEnhancer) {
  if (state == nullptr) return 0;
  *state = iLBC_Dec_Inst_t{};
  const ilbc::FrameMode* mode = ilbc::FindFrameMode(frameMs);
  if (mode == nullptr) return 0;
  state->mode = mode;
  state->blockLength = mode->blockLength;
  state->bytesPerFrame = mode->bytesPerFrame;
  state->useEnhancer = useEnhancer != 0;
  std::copy(ilbc::kLsfMean, ilbc::kLsfMean + ilbc::kLpcOrder, state->previousLsf);
  for (ilbc::LpcFilter& filter : state->previousFilters) filter[0] = 1.0f;
  return mode->blockLength;
}

void iLBC_decode(float* block, const unsigned char* bytes, iLBC_Dec_Inst_t* state, int decodeMode) {
  if (block == nullptr || state == nullptr || state->mode == nullptr) return;
  const ilbc::FrameMode& mode = *state->mode;

  float residual[ilbc::kMaxBlockLength];
  ilbc::LpcFilter filters[ilbc::kMaxSubblocks];
  bool decoded = decodeMode == 1 && bytes != nullptr && ilbc::DecodeFrame(bytes, *state, filters, residual);
  if (!decoded) ilbc::ConcealLostFrame(*state, filters, residual);

  float speech[ilbc::kMaxBlockLength];
  if (state->useEnhancer) {
    ilbc::SynthesizeEnhanced(*state, residual, filters, speech);
  } else {
    ilbc::SynthesizeDirect(*state, residual, filters, speech);
  }
  ilbc::HighPassFilter(ilbc::kOutputHighPassZeros, ilbc::kOutputHighPassPoles, speech, mode.blockLength, block,
                       state->highPass);

  std::copy(&filters[0][0], &filters[0][0] + mode.subblocks * (ilbc::kLpcOrder + 1), &state->previousFilters[0][0]);
  state->previousFrameLost = !decoded;
}
