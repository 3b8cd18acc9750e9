#include "brennor/line_changes.h"

#include <algorithm>
#include <cstddef>

namespace brennor {

namespace {

// The lines with their ends, so that a changed line end counts as a change.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string withoutEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return std::string(line);
}

} // namespace

ChangedLines compareLines(std::string_view before, std::string_view after, int maxEdits) {
    const std::vector<std::string_view> a = linesOf(before);
    const std::vector<std::string_view> b = linesOf(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const int n = static_cast<int>(a.size() - prefix - suffix);
    const int m = static_cast<int>(b.size() - prefix - suffix);
    const auto lineA = [&](int x) { return a[prefix + static_cast<std::size_t>(x)]; };
    const auto lineB = [&](int y) { return b[prefix + static_cast<std::size_t>(y)]; };

    // Myers' shortest edit script over the stretch that differs: v[k] is the furthest x on diagonal k.
    const int limit = std::max(0, std::min(n + m, maxEdits));
    const int offset = limit + 1;
    std::vector<int> v(static_cast<std::size_t>(2 * limit + 3), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            const auto at = [&](int diagonal) { return static_cast<std::size_t>(offset + diagonal); };
            int x = (k == -d || (k != d && v[at(k - 1)] < v[at(k + 1)])) ? v[at(k + 1)] : v[at(k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && lineA(x) == lineB(y)) {
                ++x;
                ++y;
            }
            v[at(k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }

    struct Step {
        bool added;
        int x, y; // the point before the step: lines taken so far of the stretch in a and in b
        int index() const { return added ? y : x; }
        int endX() const { return added ? x : x + 1; }
        int endY() const { return added ? y + 1 : y; }
    };
    std::vector<Step> steps;
    if (found < 0) {
        for (int x = 0; x < n; ++x)
            steps.push_back({false, x, 0});
        for (int y = 0; y < m; ++y)
            steps.push_back({true, n, y});
    } else {
        int x = n;
        int y = m;
        for (int d = found; d > 0; --d) {
            const std::vector<int>& w = trace[static_cast<std::size_t>(d)];
            const auto at = [&](int diagonal) { return static_cast<std::size_t>(offset + diagonal); };
            const int k = x - y;
            const int previousK = (k == -d || (k != d && w[at(k - 1)] < w[at(k + 1)])) ? k + 1 : k - 1;
            const int previousX = w[at(previousK)];
            const int previousY = previousX - previousK;
            while (x > previousX && y > previousY) { // the equal lines after the step
                --x;
                --y;
            }
            steps.push_back({x == previousX, previousX, previousY});
            x = previousX;
            y = previousY;
        }
        std::reverse(steps.begin(), steps.end());
        // In each run of changes with no equal line between them, the lines taken out go first.
        for (std::size_t run = 0; run < steps.size();) {
            std::size_t end = run + 1;
            while (end < steps.size() && steps[end].x == steps[end - 1].endX() &&
                   steps[end].y == steps[end - 1].endY())
                ++end;
            std::stable_partition(steps.begin() + static_cast<std::ptrdiff_t>(run),
                                  steps.begin() + static_cast<std::ptrdiff_t>(end),
                                  [](const Step& step) { return !step.added; });
            run = end;
        }
    }

    ChangedLines changes;
    for (const Step& step : steps) {
        const std::size_t index = prefix + static_cast<std::size_t>(step.index());
        changes.lines.push_back(
            {step.added, static_cast<int>(index) + 1, withoutEnd(step.added ? b[index] : a[index])});
        ++(step.added ? changes.added : changes.removed);
    }
    return changes;
}

} // namespace brennor
