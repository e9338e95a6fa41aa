// The gain calibrations of M15, M16 and M26 as tables of inputs and the codes they give,
// including the degenerate inputs (equal peaks, a zero exponent, negative ratios, values that
// are not finite or do not fit their field), which must change nothing. The sanitizer build
// runs these under UndefinedBehaviorSanitizer, which catches any non-finite value converted to
// an integer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "devlink/families/m15.h"
#include "devlink/families/m16.h"
#include "devlink/families/m26.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct M15Case {
  const char* name;
  float a1, a3;
  int code, expect_code, expect_changed;
};

const std::vector<M15Case> kM15 = {
    {"equal_peaks_keep_the_code", 100, 100, 1000, 1000, 0},
    {"double_ratio", 200, 100, 1000, 1090, 1},
    {"half_ratio", 50, 100, 1000, 918, 1},
    {"zero_reference_peak", 100, 0, 1000, 1000, 0},
    {"negative_ratio", -100, 100, 1000, 1000, 0},
    {"zero_measured_peak", 0, 100, 1000, 1000, 0},
    {"nan_peak", kNaN, 100, 1000, 1000, 0},
    {"ratio_overflows_float", 3e38f, 1e-30f, 1000, 1000, 0},
    {"result_beyond_int", 200, 100, 2100000000, 2100000000, 0},
};

class M15Calibration : public ::testing::TestWithParam<M15Case> {};

TEST_P(M15Calibration, CodeAndChangedFlag) {
  const M15Case& c = GetParam();
  int code = c.code, changed = -1;
  EXPECT_EQ(m15_compute_gain_correction(7, c.a1, 999, c.a3, 999, 0, &code, &changed), 0);
  EXPECT_EQ(code, c.expect_code);
  EXPECT_EQ(changed, c.expect_changed);
}

INSTANTIATE_TEST_SUITE_P(Table, M15Calibration, ::testing::ValuesIn(kM15),
                         [](const ::testing::TestParamInfo<M15Case>& info) { return info.param.name; });

struct M16Case {
  const char* name;
  float t1, t2, m1, m2;
  int channels, offset_base, gain_base;
  float exponent;
  int hv, offset, fine;
  int expect_result, expect_hv, expect_offset, expect_fine, expect_coarse;
};

// Targets 100 and 500 in 1024 channels unless the row says otherwise; -1 in expect_coarse:
// the flag is left as it was (7).
const std::vector<M16Case> kM16 = {
    {"on_target_keeps_codes", 100, 500, 100, 500, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, 0, 1000, 4096, 4000, 0},
    {"on_target_gain_base_0", 100, 500, 100, 500, 1024, 4096, 0, 0.1276f, 1000, 4096, 0, 0, 1000, 4096, 0, 0},
    {"on_target_gain_base_8191", 100, 500, 100, 500, 1024, 4096, 8191, 0.1276f, 1000, 4096, 8191, 0, 1000, 4096, 8191, 0},
    {"shifted_peaks_move_the_offset", 100, 500, 97.9f, 497.9f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, 0, 1000, 3558, 4000, 0},
    {"stretched_peaks_move_the_fine_gain", 100, 500, 102, 510, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, 0, 1000, 4096, 1430, 0},
    {"far_off_moves_the_high_voltage", 100, 500, 80, 400, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, 0, 1029, 4096, 4000, 1},
    // A candidate of -500 lies in the band just below the range: t is lowered by 0.02 first.
    {"candidate_minus_500_nudged", 100, 500, 100.38331604003906f, 501.9165954589844f, 1024, 4096, 0, 1.0f, 1000, 4096, 0, 0, 975, 4096, 0, 1},
    {"candidate_minus_2000_not_nudged", 100, 500, 101.5499267578125f, 507.7496337890625f, 1024, 4096, 0, 1.0f, 1000, 4096, 0, 0, 984, 4096, 0, 1},
    {"equal_peaks", 100, 100, 300, 300, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    {"equal_targets", 300, 300, 100, 500, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    {"zero_channels", 100, 500, 100, 500, 0, 4096, 4000, 0.1276f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    {"nan_measurement", 100, 500, kNaN, 500, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    {"negative_gain_needed", 100, 500, -100, -500, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    {"infinite_target", kInf, 500, 100, 500, 1024, 4096, 4000, 0.1276f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    {"high_voltage_beyond_int", 100, 500, 1, 5, 1024, 4096, 4000, 30.0f, 1000, 4096, 4000, -777, 1000, 4096, 4000, -1},
    // A current fine gain other than 1 divides the raw positions: fine code 8096 over base 4000
    // is a gain of 1.03125, so the needed factor is 1.25 * 1.03125 = 1.2890625 (not 1.25, which
    // gives 1029) and the high voltage goes to trunc((969.1 * 1.2890625^0.1276 - 12.6) / 0.9565).
    {"fine_gain_above_1_far_off", 100, 500, 80, 400, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 1033, 4096, 8096, 1},
    // Fine code 0 over base 4000: gain 0.96948..., factor 0.8 times that, far below the bands.
    {"fine_gain_below_1_far_off", 100, 500, 125, 625, 1024, 4096, 4000, 0.1276f, 1000, 4096, 0, 0, 967, 4096, 0, 1},
    // The edges of the fine-gain range 0..8191 and of the bands -1023..-1 (t - 0.02) and
    // 8192..9215 (t + 0.02), at gain 1.03125: the first measured peak puts the candidate n on
    // the edge named by the row (the second is five times the first).
    {"candidate_0_stays_fine", 100, 500, 106.37163543701172f, 531.858154296875f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 1000, 4096, 0, 0},
    {"candidate_minus_1_nudged", 100, 500, 106.37247467041016f, 531.8623657226562f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 993, 4096, 8096, 1},
    {"candidate_minus_1023_nudged", 100, 500, 107.23494720458984f, 536.1747436523438f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 992, 4096, 8096, 1},
    {"candidate_minus_1024_not_nudged", 100, 500, 107.23579406738281f, 536.178955078125f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 994, 4096, 8096, 1},
    {"candidate_8191_stays_fine", 100, 500, 99.92937469482422f, 499.6468811035156f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 1000, 4096, 8191, 0},
    {"candidate_8192_nudged", 100, 500, 99.92863464355469f, 499.6431884765625f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 1006, 4096, 8096, 1},
    {"candidate_9215_nudged", 100, 500, 99.17854309082031f, 495.8927001953125f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 1007, 4096, 8096, 1},
    {"candidate_9216_not_nudged", 100, 500, 99.17781829833984f, 495.88909912109375f, 1024, 4096, 4000, 0.1276f, 1000, 4096, 8096, 0, 1005, 4096, 8096, 1},
};

class M16Calibration : public ::testing::TestWithParam<M16Case> {};

TEST_P(M16Calibration, CodesAndCoarseFlag) {
  const M16Case& c = GetParam();
  int hv = c.hv, offset = c.offset, fine = c.fine, coarse = 7;
  EXPECT_EQ(m16_compute_gain_correction(7, c.t1, c.t2, c.m1, c.m2, c.channels, c.offset_base, c.gain_base,
                                        c.exponent, &hv, &offset, &fine, &coarse),
            c.expect_result);
  EXPECT_EQ(hv, c.expect_hv);
  EXPECT_EQ(offset, c.expect_offset);
  EXPECT_EQ(fine, c.expect_fine);
  EXPECT_EQ(coarse, c.expect_coarse < 0 ? 7 : c.expect_coarse);
}

INSTANTIATE_TEST_SUITE_P(Table, M16Calibration, ::testing::ValuesIn(kM16),
                         [](const ::testing::TestParamInfo<M16Case>& info) { return info.param.name; });

struct M26Case {
  const char* name;
  float t1, t2, m1, m2, exponent;
  uint16_t coarse;
  int16_t offset, fine;
  uint16_t expect_coarse;
  int16_t expect_offset, expect_fine;
  int expect_flag;
};

const std::vector<M26Case> kM26 = {
    {"on_target", 100, 50, 100, 50, 0.5f, 100, 10, 8192, 100, 10, 8192, 0},
    {"small_slope_moves_fine_gain", 102, 51, 100, 50, 0.5f, 100, 10, 8192, 100, 10, 8355, 0},
    {"shift_moves_offset", 101, 51, 100, 50, 0.5f, 100, 10, 8192, 100, 74, 8192, 0},
    {"large_slope_moves_coarse_gain", 200, 100, 100, 50, 0.5f, 100, 10, 8192, 400, 10, 8192, 1},
    {"equal_measured_peaks", 200, 100, 50, 50, 0.5f, 100, 10, 8000, 100, 10, 8000, 0},
    {"zero_exponent", 200, 100, 100, 50, 0.0f, 100, 10, 8000, 100, 10, 8000, 0},
    {"negative_slope_root", 200, 100, 100, 200, 0.3f, 100, 10, 8000, 100, 10, 8000, 0},
    {"nan_target", kNaN, 100, 100, 50, 0.5f, 100, 10, 8000, 100, 10, 8000, 0},
    {"coarse_beyond_16_bits", 200, 100, 100, 50, 0.5f, 60000, 10, 8192, 60000, 10, 8192, 0},
    {"offset_beyond_16_bits", 1100, 1000, 2, 1, 0.5f, 100, 10, 8192, 100, 10, 8192, 0},
    // A fine gain other than 1 enters twice on the coarse branch: coarse * (g * g * s)^(1/e).
    // g = 0.75, s = 3: h = 2.25, 100 * 1.6875^2 = 284.77 (h alone would give 506, s alone 900).
    {"fine_0_75_large_slope_moves_coarse_gain", 300, 150, 100, 50, 0.5f, 100, 10, 6144, 284, 10, 8192, 1},
    // g = 1.25, s = 0.75: h = 0.9375, 1000 * 1.171875^2 = 1373.29.
    {"fine_1_25_small_slope_moves_coarse_gain", 150, 75, 200, 100, 0.5f, 1000, 10, 10240, 1373, 10, 8192, 1},
    // g = 0.5, s = 2: h = 1, so the fine gain becomes 8192 and the coarse gain stays.
    {"fine_0_5_slope_2_lands_at_1", 200, 100, 100, 50, 0.5f, 100, 10, 4096, 100, 10, 8192, 0},
    // The bounds 0.95 and 1.05 are outside the fine range (g = 0.5, s = t1 / m1).
    {"h_exactly_1_05_moves_coarse_gain", 210, 0, 100, 0, 0.5f, 100, 10, 4096, 27, 10, 8192, 1},
    {"h_1_04_moves_fine_gain", 208, 0, 100, 0, 0.5f, 100, 10, 4096, 100, 10, 8519, 0},
    {"h_exactly_0_95_moves_coarse_gain", 190, 0, 100, 0, 0.5f, 100, 10, 4096, 22, 10, 8192, 1},
    {"h_0_96_moves_fine_gain", 192, 0, 100, 0, 0.5f, 100, 10, 4096, 100, 10, 7864, 0},
};

class M26Calibration : public ::testing::TestWithParam<M26Case> {};

TEST_P(M26Calibration, GainsOffsetAndFlag) {
  const M26Case& c = GetParam();
  uint16_t coarse = c.coarse;
  int16_t offset = c.offset, fine = c.fine;
  int flag = 7;
  EXPECT_EQ(m26_compute_gain_correction(c.t1, c.t2, c.m1, c.m2, c.exponent, &coarse, &offset, &fine, &flag), 0);
  EXPECT_EQ(coarse, c.expect_coarse);
  EXPECT_EQ(offset, c.expect_offset);
  EXPECT_EQ(fine, c.expect_fine);
  EXPECT_EQ(flag, c.expect_flag);
}

INSTANTIATE_TEST_SUITE_P(Table, M26Calibration, ::testing::ValuesIn(kM26),
                         [](const ::testing::TestParamInfo<M26Case>& info) { return info.param.name; });

}  // namespace
