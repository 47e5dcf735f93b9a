// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QProcess>

#include <algorithm>
#include <functional>

inline double medianOf(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The wall time of one call of `work`, in seconds.
inline double secondsFor(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The wall time of one whole run of `program` in `folder` (else the current one), its output
// dropped; a run that fails ends the bench, since its time would mean nothing.
inline double secondsToRun(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& folder = {}) {
    return secondsFor([&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) std::abort();
    });
}

// The median wall time of `runs` calls of `work`, in seconds: robust against a noisy machine.
inline double medianSeconds(const std::function<void()>& work, int runs = 15) {
    QList<double> seconds;
    for (int run = 0; run < runs; ++run)
        seconds.append(secondsFor(work));
    return medianOf(seconds);
}

// Two programs timed in turn, pair by pair, so that a noisy moment touches both alike.
struct PairedSeconds {
    QList<double> first;
    QList<double> second;
    QList<double> ratios; // first / second, pair by pair
};

// `runs` pairs of `first` and `second` in turn, each answering its seconds, after one pair that
// warms the caches and is not counted.
inline PairedSeconds timePairs(int runs, const std::function<double()>& first,
                               const std::function<double()>& second) {
    PairedSeconds times;
    for (int run = 0; run <= runs; ++run) {
        const double a = first();
        const double b = second();
        if (run == 0) continue;
        times.first.append(a);
        times.second.append(b);
        times.ratios.append(a / b);
    }
    return times;
}
