// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

inline double medianOf(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The median wall time of `runs` calls of `work`, in seconds: robust against a noisy machine.
inline double medianSeconds(const std::function<void()>& work, int runs = 15) {
    QList<double> seconds;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds.append(timer.nsecsElapsed() / 1e9);
    }
    return medianOf(seconds);
}
