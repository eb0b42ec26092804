#pragma once
// Quantisation of the LSF vectors with the split vector quantiser whose
// codebooks the decoder reads (coefficients 1-3, 4-6 and 7-10).

namespace ilbc {

// Finds, for each of `sets` LSF vectors, the three nearest codebook entries
// (squared error) and writes their indices and the quantised vectors. The
// quantised vectors are not yet stabilised.
void QuantizeLsf(const float* lsf, int sets, int* indices, float* quantized);

}  // namespace ilbc
