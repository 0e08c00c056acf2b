/*
 * Loads a tab-separated sample table into memory once and serves its cells by row number and
 * column name, converting text to a number at each call. The comparison half takes pairs of
 * computed and expected floats, compares them by bit pattern and gathers totals plus a few
 * examples for one final message. A table that cannot be opened has no rows, so a loop over it
 * checks nothing; size() and compared() reveal that case.
 */
#pragma once
// Reading the golden sample files of the two noise generators (tab-separated, one header
// line) and comparing our samples with them bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>


class ReferenceTable {
public:
    explicit ReferenceTable(const std::string& fileName) {
        std::ifstream in(std::string(VORLUND_NOISE_REFERENCE_DIR) + "/vectors/" + fileName);
        std::string line;
        if (!in || !std::getline(in, line)) {
            return;
        }
        std::vector<std::string> header = split(line);
        // Cells are found by name, so the column order in the file does not matter; a repeated
        // name keeps its last position.
        for (size_t i = 0; i < header.size(); i++) {
            columns_[header[i]] = i;
        }
        while (std::getline(in, line)) {
            if (!line.empty()) {
                rows_.push_back(split(line));
            }
        }
    }

    size_t size() const { return rows_.size(); }
    bool has(const std::string& column) const { return columns_.count(column) != 0; }
    // Both at() calls throw std::out_of_range, for an unknown column as well as for a row shorter
    // than the header.
    const std::string& text(size_t row, const std::string& column) const {
        return rows_.at(row).at(columns_.at(column));
    }
    // Inputs and outputs are printed so that strtof gives back the exact float.
    float real(size_t row, const std::string& column) const { return std::strtof(text(row, column).c_str(), nullptr); }
    int32_t integer(size_t row, const std::string& column) const {
        return static_cast<int32_t>(std::stol(text(row, column)));
    }

private:
    static std::vector<std::string> split(const std::string& line) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        // A trailing tab yields no last empty field: "a\tb\t" gives two fields, while "\ta" keeps
        // its empty first one.
        while (std::getline(stream, field, '\t')) {
            fields.push_back(field);
        }
        return fields;
    }

    std::map<std::string, size_t> columns_;
    std::vector<std::vector<std::string>> rows_;
};

// Counts samples whose bits differ from the reference and keeps the first few for the
// failure message, with the largest absolute difference.
class SampleComparison {
public:
    void check(bool equal, float ours, float expected, const std::string& where) {
        ++compared_;
        if (equal) {
            return;
        }
        ++mismatches_;
        float difference = std::fabs(ours - expected);
        // Negated so that a NaN difference is recorded too; a plain greater-than would be false
        // for it.
        if (!(difference <= maxDifference_)) {
            maxDifference_ = difference;
        }
        if (examples_.size() < 8) {
            std::ostringstream text;
            // Nine significant digits are enough to tell any two different floats apart.
            text.precision(9);
            text << where << ": ours " << ours << ", expected " << expected;
            examples_.push_back(text.str());
        }
    }
    void check(float ours, float expected, const std::string& where) {
        check(std::bit_cast<uint32_t>(ours) == std::bit_cast<uint32_t>(expected), ours, expected, where);
    }

    size_t compared() const { return compared_; }
    size_t mismatches() const { return mismatches_; }
    std::string summary() const {
        std::ostringstream text;
        text << mismatches_ << " of " << compared_ << " samples differ (largest difference " << maxDifference_ << ")";
        for (const std::string& example : examples_) {
            text << "\n  " << example;
        }
        return text.str();
    }

private:
    size_t compared_ = 0;
    size_t mismatches_ = 0;
    float maxDifference_ = 0;
    std::vector<std::string> examples_;
};
