#include "media/ilbc/IlbcEncoder.h"

#include <algorithm>

#include "media/ilbc/EncoderFilters.h"
#include "media/ilbc/EncoderTables.h"
#include "media/ilbc/FrameBitstream.h"
#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/LsfCoding.h"
#include "media/ilbc/LsfQuantizer.h"
#include "media/ilbc/ResidualEncoder.h"

namespace ilbc {
namespace {

// The weighting filter of the codebook searches and the start state:
// 1 / A(z / 0.4222), from the unquantised LSFs.
constexpr float kWeightingBandwidth = 0.4222f;

// Quantises this frame's LSFs and builds the sub-block filters: synthesis
// filters from the quantised LSFs, as the decoder will, and weighting
// filters from the analysed ones.
void CodeSpectrum(iLBC_Enc_Inst_t& state, const float* speech, FrameParameters& p, LpcFilter* synthesis,
                  LpcFilter* weighting) {
  const FrameMode& mode = *state.mode;
  float lsf[kMaxLsfSets * kLpcOrder];
  AnalyzeFrame(state.analysis, speech, mode, lsf);
  float quantized[kMaxLsfSets * kLpcOrder];
  QuantizeLsf(lsf, mode.lsfSets, p.lsfIndices, quantized);
  StabilizeLsf(quantized, mode.lsfSets);

  SubblockFiltersFromLsf(state.previousQuantizedLsf, quantized, mode, synthesis);
  SubblockFiltersFromLsf(state.previousLsf, lsf, mode, weighting);
  for (int s = 0; s < mode.subblocks; ++s) {
    LpcFilter unweighted;
    std::copy(weighting[s], weighting[s] + kLpcOrder + 1, unweighted);
    BandwidthExpand(unweighted, kWeightingBandwidth, weighting[s]);
  }
  int last = (mode.lsfSets - 1) * kLpcOrder;
  std::copy(lsf + last, lsf + last + kLpcOrder, state.previousLsf);
  std::copy(quantized + last, quantized + last + kLpcOrder, state.previousQuantizedLsf);
}

}  // namespace
}  // namespace ilbc

int initEncode(iLBC_Enc_Inst_t* state, int frameMs) {
  if (state == nullptr) return 0;
  *state = iLBC_Enc_Inst_t{};
  const ilbc::FrameMode* mode = ilbc::FindFrameMode(frameMs);
  if (mode == nullptr) return 0;
  state->mode = mode;
  state->blockLength = mode->blockLength;
  state->bytesPerFrame = mode->bytesPerFrame;
  std::copy(ilbc::kLsfMean, ilbc::kLsfMean + ilbc::kLpcOrder, state->previousLsf);
  std::copy(ilbc::kLsfMean, ilbc::kLsfMean + ilbc::kLpcOrder, state->previousQuantizedLsf);
  return mode->bytesPerFrame;
}

void iLBC_encode(unsigned char* bytes, const float* block, iLBC_Enc_Inst_t* state) {
  if (bytes == nullptr || block == nullptr || state == nullptr || state->mode == nullptr) return;
  const ilbc::FrameMode& mode = *state->mode;

  float speech[ilbc::kMaxBlockLength];
  ilbc::HighPassFilter(ilbc::kInputHighPassZeros, ilbc::kInputHighPassPoles, block, mode.blockLength, speech,
                       state->highPass);
  ilbc::FrameParameters parameters;
  ilbc::LpcFilter synthesis[ilbc::kMaxSubblocks];
  ilbc::LpcFilter weighting[ilbc::kMaxSubblocks];
  ilbc::CodeSpectrum(*state, speech, parameters, synthesis, weighting);

  float residual[ilbc::kMaxBlockLength];
  for (int s = 0; s < mode.subblocks; ++s) {
    int offset = s * ilbc::kSubblockLength;
    ilbc::AnalysisFilter(speech + offset, ilbc::kSubblockLength, synthesis[s], residual + offset,
                         state->residualFilterMemory);
  }
  float decoded[ilbc::kMaxBlockLength];
  ilbc::EncodeResidual(residual, mode, synthesis, weighting, parameters, decoded);
  ilbc::PackFrame(parameters, mode, bytes);
}
