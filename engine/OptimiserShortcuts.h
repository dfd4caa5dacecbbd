#pragma once
// Inside the engine and its tests only. The refinement's shortcuts (measuring points only
// against the slots that changed, member counts and medians kept between rounds, losses summed
// once per assignment, an unchanged codebook's total kept, single-point moves pruned by a bound)
// each find what the full work finds. With them off every step is worked out in full, so that a
// test can demand the same codebook both ways. Set it only while no fit runs; on by default.
void SetOptimiserShortcuts(bool on);
bool OptimiserShortcuts();
