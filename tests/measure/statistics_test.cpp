// The statistics of values over curves: count, mean, sigma, min and max of sequences worked
// by hand, a value undetermined among them, the spread of a large value kept exact, and the
// slots, cells and log rows they are shown in.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "measure/measure.h"

struct statistics_case {
    const char *what;
    std::vector<std::optional<double>> values;  // nullopt: the value was "---" in that curve
    int count;
    std::optional<double> mean, sigma, min, max;
};

// clang-format off
static const statistics_case statistics_cases[] = {
    {"none_determined", {std::nullopt, std::nullopt}, 0, {}, {}, {}, {}},
    {"a_single_curve", {2.5}, 1, 2.5, {}, 2.5, 2.5},
    {"two", {1, 3}, 2, 2, std::sqrt(2.0), 1, 3},
    {"a_constant", {4, 4, 4, 4}, 4, 4, 0, 4, 4},
    // 1, 2, 6: mean 3, squared differences 4 + 1 + 9 = 14 over n - 1 = 2.
    {"undetermined_among_them_add_nothing", {1, std::nullopt, 2, std::nullopt, 6}, 3, 3,
     std::sqrt(7.0), 1, 6},
    // Differences from -2.5: 1.5, 0.5, -0.5, -1.5; squares 5 over n - 1 = 3.
    {"negative", {-1, -2, -3, -4}, 4, -2.5, std::sqrt(5.0 / 3), -4, -1},
    {"one_determined_of_three", {std::nullopt, -7e-9, std::nullopt}, 1, -7e-9, {}, -7e-9, -7e-9},
};
// clang-format on

static void expect_statistic(const value_statistics &v, statistic which,
                             std::optional<double> expected, const char *name) {
    const measure_value got = statistic_of(&v, which);
    EXPECT_EQ(got.known, expected.has_value()) << name;
    if (expected.has_value() && got.known) {
        EXPECT_NEAR(got.value, *expected, 1e-12 * std::fabs(*expected)) << name;
    }
}

TEST(statistics, of_sequences_worked_by_hand) {
    for (const statistics_case &c : statistics_cases) {
        SCOPED_TRACE(c.what);
        value_statistics v = {};
        for (const std::optional<double> &x : c.values) {
            if (x.has_value()) {
                add_statistics_value(&v, *x);
            }
        }
        const measure_value count = statistic_of(&v, statistic_count);
        EXPECT_TRUE(count.known);
        EXPECT_EQ(count.value, c.count);
        expect_statistic(v, statistic_mean, c.mean, "mean");
        expect_statistic(v, statistic_sigma, c.sigma, "sigma");
        expect_statistic(v, statistic_min, c.min, "min");
        expect_statistic(v, statistic_max, c.max, "max");
    }
}

// A sum of squares would subtract two numbers near 3e12 to find 2e-6, and get 0.
TEST(statistics, a_small_spread_on_a_large_value_is_exact) {
    value_statistics v = {};
    for (int k = 1; k <= 3; k++) {
        add_statistics_value(&v, 1000000 + k / 1024.0);
    }
    EXPECT_EQ(statistic_of(&v, statistic_sigma).value, 0.0009765625);
    EXPECT_EQ(statistic_of(&v, statistic_mean).value, 1000000 + 2 / 1024.0);
}

TEST(statistics, a_value_that_is_not_finite_adds_nothing) {
    value_statistics v = {};
    add_statistics_value(&v, 1);
    add_statistics_value(&v, INFINITY);
    add_statistics_value(&v, NAN);
    add_statistics_value(&v, 3);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(statistic_of(&v, statistic_mean).value, 2);
}

// Slots are the log's value columns, the gain in dB made from the gain; each keeps its own
// count, and a curve is counted once whatever it determined.
TEST(statistics, a_curve_adds_each_value_its_log_row_holds_to_its_slot) {
    for (int item = 0; item < measure_item_count; item++) {
        EXPECT_EQ(value_slots[item].column, column_of_item(item)) << item;
        EXPECT_EQ(value_slots[item].plain, item == measure_duty) << item;
    }
    EXPECT_EQ(value_slots[slot_sine_frequency].column, column_sine_frequency);
    EXPECT_EQ(value_slots[slot_thd].column, column_thd);
    EXPECT_EQ(value_slots[slot_delay].column, column_delay);
    EXPECT_EQ(value_slots[slot_gain_db].column, -1);
    EXPECT_EQ(value_slots[slot_correlation].column, column_correlation);

    curve_statistics s = {};
    log_row row = {};
    set_log_cell(&row, column_max, 2);
    set_log_cell(&row, column_gain, 10);
    set_log_cell(&row, column_sinad, 48.5);
    set_log_cell(&row, column_curves, 16);  // how the row was made, no value of the curve
    measure_value values[value_slot_count];
    values_of_log_row(&row, values);
    EXPECT_TRUE(values[slot_gain_db].known);
    EXPECT_DOUBLE_EQ(values[slot_gain_db].value, 20);
    add_curve_values(&s, values);
    row = {};
    set_log_cell(&row, column_max, 4);
    set_log_cell(&row, column_gain, 0);  // a gain of 0 has no dB
    values_of_log_row(&row, values);
    EXPECT_FALSE(values[slot_gain_db].known);
    add_curve_values(&s, values);

    EXPECT_EQ(s.curves, 2);
    EXPECT_EQ(s.values[measure_max].count, 2);
    EXPECT_EQ(s.values[measure_max].mean, 3);
    EXPECT_EQ(s.values[slot_gain].count, 2);
    EXPECT_EQ(s.values[slot_gain_db].count, 1);
    EXPECT_EQ(s.values[slot_sinad].count, 1);
    EXPECT_EQ(s.values[measure_min].count, 0);
}

TEST(statistics, cells_and_log_rows) {
    curve_statistics s = {};
    measure_value values[value_slot_count] = {};
    values[measure_max] = {1.5, true};
    values[measure_duty] = {0.25, true};
    add_curve_values(&s, values);
    values[measure_max] = {2.5, true};
    values[measure_duty] = {0.75, true};
    values[measure_frequency] = {25000, true};
    add_curve_values(&s, values);

    char cell[measure_cell_size];
    statistic_cell(&s, measure_max, statistic_mean, cell);
    EXPECT_STREQ(cell, " 2.00  ");
    statistic_cell(&s, measure_duty, statistic_mean, cell);
    EXPECT_STREQ(cell, " 0.50  ");  // plain
    statistic_cell(&s, measure_frequency, statistic_sigma, cell);
    EXPECT_STREQ(cell, "   --- ");  // a sigma of one value
    statistic_cell(&s, measure_frequency, statistic_max, cell);
    EXPECT_STREQ(cell, " 25.0k ");
    statistic_cell(&s, measure_min, statistic_min, cell);
    EXPECT_STREQ(cell, "   --- ");  // determined in none

    const local_clock time = {2026, 12, 24, 14, 3, 7, 512, 60};
    struct {
        statistic which;
        const char *row;
    } rows[] = {
        {statistic_count,
         "2026-12-24T14:03:07.512+01:00,CH1 count,,,2,0,0,0,0,0,0,0,1,0,0,0,0,0,2,"
         "2,0,0,0,0,0,0,0,,0,0,0,0,0,\n"},
        {statistic_mean,
         "2026-12-24T14:03:07.512+01:00,CH1 mean,,,2,,,,,,,,25000,,,,,,0.5,2,,,,,"
         ",,,,,,,,,\n"},
        {statistic_sigma,
         "2026-12-24T14:03:07.512+01:00,CH1 sigma,,,0.707106781,,,,,,,,,,,,,,"
         "0.353553391,2,,,,,,,,,,,,,,\n"},
    };
    for (const auto &r : rows) {
        log_row row;
        const char *bank = r.which == statistic_count  ? "CH1 count"
                           : r.which == statistic_mean ? "CH1 mean"
                                                       : "CH1 sigma";
        start_statistics_row(&time, bank, &s, r.which, &row);
        char text[log_row_size];
        log_row_text(&row, log_version_newest, text);
        EXPECT_EQ(std::string(text), r.row);
    }
}
