// csv_table.h: a CSV file with a header row, read so that columns are found by
// their names. The project's CSV files hold plain numbers and names: no quotes,
// no commas inside a field.
#ifndef PRVOCISLA_CSV_TABLE_H
#define PRVOCISLA_CSV_TABLE_H

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct csv_table {
    std::map<std::string, std::size_t> columns; // by name: the column's index
    std::vector<std::vector<std::string>> rows;

    // The named field of a row; "" where the column or the field is missing.
    const std::string &field(std::size_t row, const std::string &column) const
    {
        static const std::string none;
        const auto found = columns.find(column);
        if (found == columns.end() || found->second >= rows[row].size()) {
            return none;
        }
        return rows[row][found->second];
    }
    // The named field as a number, NaN unless the whole field is one.
    double number(std::size_t row, const std::string &column) const
    {
        const std::string &text = field(row, column);
        char *end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size() ? value : std::nan("");
    }
    bool has(const std::string &column) const { return columns.count(column) != 0; }
};

inline std::vector<std::string> csv_fields(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// The first line is the header; every later non-empty line a row.
inline csv_table read_csv(const std::string &text)
{
    csv_table table;
    std::istringstream lines(text);
    std::string line;
    if (std::getline(lines, line)) {
        const std::vector<std::string> names = csv_fields(line);
        for (std::size_t k = 0; k < names.size(); ++k) {
            table.columns[names[k]] = k;
        }
    }
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            table.rows.push_back(csv_fields(line));
        }
    }
    return table;
}

#endif
