// The depot measurement settings: owned by the main window, read by the depot
// grids and their measurement dialogs through a plain pointer.
#pragma once

#include <QObject>
#include <QString>

class Measure : public QObject
{
    Q_OBJECT
public:
    explicit Measure(QObject* parent = nullptr) : QObject(parent) {}

    int measTime = 5;           // seconds: number of one-second spectra to accumulate
    bool autoSave = true;       // store a finished measurement without asking
    int drAvgLen = 5;           // dose-rate readings in the averaging window (at least 1)
    double doseThreshold = 50;  // nSv at which a measurement ends early

    // "scale_factor.ini" in the current working directory.
    static QString settingsFilePath();

    // Reads "MeasTime", "AutoSave", "DrAvgLen" and "Dose_THR" from the INI
    // file; a missing file or key gives the default, and so does a
    // measurement time or averaging length that is not a positive whole
    // number. Other keys of the file ("ScaleFactor") are not touched.
    void load(const QString& fileName = settingsFilePath());
    // Writes the four keys and flushes them to disk; false when the file
    // could not be written (the values in memory stay as they are).
    bool save(const QString& fileName = settingsFilePath()) const;

    // The averaging window holds at least one reading: a length of 0 would
    // make the depot dialog index past its empty window.
    static int sanitizedAverageLength(int length) { return length < 1 ? 1 : length; }
};
