// The sample pool: every listed sample as 16-bit memory words, 8-bit samples
// in the high or the low byte of their words, written once at the place the
// sample list's plan gives it.
#pragma once

#include "voxbank/soundbank/PoolPlan.h"
#include "voxbank/soundbank/SampleHeads.h"
#include "voxbank/soundbank/SampleList.h"

#include <cstdint>

struct BankTarget;

// Reads every listed sample and writes its words at target.offset + its
// pool address; the byte sum of the pool goes to poolSum. A file among heads
// that still has the stamp it had there is not read again where the head
// holds what is needed of it.
int WriteSamplePool(const SampleList& samples, const PoolPlan& plan, const BankTarget& target, uint32_t& poolSum,
                    const SampleHeads* heads = nullptr);
