/* Generated from models/throttle_controller.model. */
#include "throttle_controller.h"

/* The throttle rises by at most 0.2 per second, so by 0.02 in a 0.1 second step, but falls without
   limit. */
double throttle_controller_step(ThrottleState* state, double error, double seconds) {
    state->integral += error * seconds;
    const double wanted = 0.05 * error + 0.01 * state->integral;
    const double most = state->throttle + 0.2 * seconds;
    state->throttle = wanted < most ? wanted : most;
    return state->throttle;
}
