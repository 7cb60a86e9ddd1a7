/* Generated from models/throttle_controller.model. */
#pragma once

/* Carried from one step to the next; throttle_controller_step updates both fields in place. */
typedef struct {
    double integral;
    double throttle;
} ThrottleState;

double throttle_controller_step(ThrottleState* state, double error, double seconds);
