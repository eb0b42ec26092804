#include "media/ilbc/LsfQuantizer.h"

#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/LsfCoding.h"

namespace ilbc {
namespace {

template <int Rows, int Columns>
int NearestRow(const float (&codebook)[Rows][Columns], const float* x) {
  int best = 0;
  float bestDistance = 1.0e37f;
  for (int row = 0; row < Rows; ++row) {
    float difference = x[0] - codebook[row][0];
    float distance = difference * difference;
    for (int i = 1; i < Columns; ++i) {
      difference = x[i] - codebook[row][i];
      distance += difference * difference;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = row;
    }
  }
  return best;
}

}  // namespace

void QuantizeLsf(const float* lsf, int sets, int* indices, float* quantized) {
  for (int set = 0; set < sets; ++set) {
    const float* vector = lsf + set * kLpcOrder;
    int* split = indices + set * kLsfSplits;
    split[0] = NearestRow(kLsfSplit1, vector);
    split[1] = NearestRow(kLsfSplit2, vector + 3);
    split[2] = NearestRow(kLsfSplit3, vector + 6);
  }
  DequantizeLsf(indices, sets, quantized);
}

}  // namespace ilbc
