#pragma once
// The iLBC encoder (RFC 3951) with the call interface that audio code expects
// of it: initEncode once, then iLBC_encode for every 20 or 30 ms block of
// speech. Each state is independent; one state serves one stream on one
// thread at a time.

#include "media/ilbc/IlbcConstants.h"
#include "media/ilbc/LpcAnalysis.h"
#include "media/ilbc/LpcFilters.h"

struct iLBC_Enc_Inst_t {
  int blockLength = 0;    // samples per frame: 160 or 240, 0 until initialised
  int bytesPerFrame = 0;  // 38 or 50
  const ilbc::FrameMode* mode = nullptr;
  ilbc::HighPassMemory highPass;
  ilbc::LpcAnalysisState analysis;
  // The last LSF vector of the previous frame, as analysed and as quantised.
  float previousLsf[ilbc::kLpcOrder] = {};
  float previousQuantizedLsf[ilbc::kLpcOrder] = {};
  float residualFilterMemory[ilbc::kLpcOrder] = {};
};

// Prepares `state` for 20 or 30 ms frames. Returns the bytes per frame, or 0
// (and a state that encodes nothing) for any other frame length.
int initEncode(iLBC_Enc_Inst_t* state, int frameMs);

// Encodes state->blockLength samples of `block` (16-bit range) into
// state->bytesPerFrame bytes at `bytes`.
void iLBC_encode(unsigned char* bytes, const float* block, iLBC_Enc_Inst_t* state);
