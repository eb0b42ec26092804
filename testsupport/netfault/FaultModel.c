#include "testsupport/netfault/FaultModel.h"

#include <math.h>

/* splitmix64: small, fast and good enough for fault draws. */
static uint64_t next_random(struct fault_model *model) {
  uint64_t z = (model->random_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

/* Uniform in [0, 1). */
static double next_unit(struct fault_model *model) { return (double)(next_random(model) >> 11) / 9007199254740992.0; }

void fault_model_init(struct fault_model *model, const struct fault_settings *settings, uint64_t seed) {
  model->settings = *settings;
  model->bad = 0;
  model->random_state = seed;
}

int fault_model_loses(struct fault_model *model) {
  const struct fault_settings *s = &model->settings;
  const double change = model->bad ? s->leave_bad : s->enter_bad;
  if (change > 0 && next_unit(model) < change) model->bad = !model->bad;
  const double loss = model->bad ? s->loss_bad : s->loss_good;
  return loss > 0 && next_unit(model) < loss;
}

/* Standard normal, by the Box-Muller transform. */
static double next_normal(struct fault_model *model) {
  const double u = 1.0 - next_unit(model); /* in (0, 1]: the logarithm stays finite */
  return sqrt(-2.0 * log(u)) * cos(2.0 * M_PI * next_unit(model));
}

double fault_model_hold_ms(struct fault_model *model) {
  const struct fault_settings *s = &model->settings;
  if (s->jitter_ms <= 0) return s->delay_ms > 0 ? s->delay_ms : 0;
  const double hold = s->delay_ms + s->jitter_ms * next_normal(model);
  return hold > 0 ? hold : 0;
}
