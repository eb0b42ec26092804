#ifndef VISTREL_TESTSUPPORT_NETFAULT_FAULTMODEL_H
#define VISTREL_TESTSUPPORT_NETFAULT_FAULTMODEL_H
/* What a faulty path does to each packet: whether it is lost, and how long it
 * is held before it goes on. Losses come from a two-state chain (a good and
 * a bad state, each with its own loss probability), so that they come in
 * bursts; the hold is drawn for each packet from a normal distribution
 * around a fixed delay (never below zero), so that packets change places
 * even when they come further apart than the spread. The draws come from a
 * seeded generator: a run is repeated by its seed. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct fault_settings {
  double delay_ms;
  double jitter_ms;       /* the hold's standard deviation */
  double enter_bad;       /* per packet, the chance that a good state turns bad */
  double leave_bad;       /* per packet, the chance that a bad state turns good */
  double loss_good;       /* the chance of a loss in the good state */
  double loss_bad;        /* the chance of a loss in the bad state */
};

struct fault_model {
  struct fault_settings settings;
  int bad;
  uint64_t random_state;
};

void fault_model_init(struct fault_model *model, const struct fault_settings *settings, uint64_t seed);
/* Moves the chain on by one packet; nonzero when that packet is lost. */
int fault_model_loses(struct fault_model *model);
/* How long to hold the next packet, in milliseconds. */
double fault_model_hold_ms(struct fault_model *model);

#ifdef __cplusplus
}
#endif

#endif
