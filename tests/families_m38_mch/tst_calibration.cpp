// The M38 gain calibration as a table of inputs and the gains it gives, including the
// degenerate inputs (zero or non-finite positions, a zero exponent, roots of negative factors,
// gains that overflow), which must return -1 and change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "devlink/families/m38.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct M38Case {
  const char* name;
  float target, measured, exponent, coarse, fine;
  int expect_result;
  float expect_coarse, expect_fine;
  int expect_changed;
};

const std::vector<M38Case> kM38 = {
    {"ratio_exactly_2_moves_the_fine_gain", 200, 100, 1, 10, 1, 0, 10, 2, 0},
    {"ratio_2_01_moves_the_coarse_gain", 201, 100, 1, 10, 1, 0, 20.1f, 1, 1},
    {"ratio_below_half_takes_the_root", 40, 100, 2, 16, 1, 0, 16 * std::sqrt(0.4f), 1, 1},
    {"ratio_inside_scales_the_fine_gain", 150, 100, 1, 10, 1.1f, 0, 10, 1.65f, 0},
    // A fine gain other than 1 is in r and enters the coarse factor once more: (r * fine)^(1/e).
    // r = 3 * 1.5 = 4.5: 10 * sqrt(4.5 * 1.5) = 25.98 (r alone would give 21.21).
    {"fine_1_5_ratio_above_2_roots_r_times_fine", 300, 100, 2, 10, 1.5f, 0, 10 * std::sqrt(6.75f), 1, 1},
    // r = 0.24 * 2 = 0.48: 10 * sqrt(0.48 * 2) = 9.80 (r alone would give 6.93).
    {"fine_2_ratio_below_half_roots_r_times_fine", 24, 100, 2, 10, 2, 0, 10 * std::sqrt(0.96f), 1, 1},
    // The bounds with a fine gain of 0.5 and of 2: r of exactly 2.0 and 0.5 stay fine gains.
    {"fine_0_5_ratio_exactly_2_moves_the_fine_gain", 400, 100, 1, 10, 0.5f, 0, 10, 2, 0},
    {"fine_0_5_ratio_2_01_moves_the_coarse_gain", 402, 100, 1, 10, 0.5f, 0, 10.05f, 1, 1},
    {"fine_2_ratio_exactly_half_moves_the_fine_gain", 25, 100, 1, 10, 2, 0, 10, 0.5f, 0},
    {"zero_target", 0, 100, 1, 10, 1, -1, 10, 1, 0},
    {"zero_measured", 100, 0, 1, 10, 1, -1, 10, 1, 0},
    {"zero_exponent", 300, 100, 0, 10, 1, -1, 10, 1, 0},
    {"nan_target", kNaN, 100, 1, 10, 1, -1, 10, 1, 0},
    {"root_of_a_negative_factor", -100, 100, 2, 10, 1, -1, 10, 1, 0},
    {"ratio_overflows", 3e38f, 1e-30f, 1, 10, 1, -1, 10, 1, 0},
    {"coarse_gain_overflows", 400, 100, 0.1f, 3e38f, 1, -1, 3e38f, 1, 0},
};

class M38Calibration : public ::testing::TestWithParam<M38Case> {};

TEST_P(M38Calibration, GainsAndChangedFlag) {
  const M38Case& c = GetParam();
  float coarse = c.coarse, fine = c.fine;
  int changed = -1;
  EXPECT_EQ(m38_compute_gain_correction(c.target, c.measured, c.exponent, &coarse, &fine, &changed),
            c.expect_result);
  EXPECT_FLOAT_EQ(coarse, c.expect_coarse);
  EXPECT_FLOAT_EQ(fine, c.expect_fine);
  EXPECT_EQ(changed, c.expect_changed);
}

INSTANTIATE_TEST_SUITE_P(Table, M38Calibration, ::testing::ValuesIn(kM38),
                         [](const ::testing::TestParamInfo<M38Case>& info) { return info.param.name; });

}  // namespace
