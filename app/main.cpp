// Sondrex Depot: the display scale comes from "scale_factor.ini" in the
// working directory and must be in the environment before the application
// object reads it.
#include <QApplication>

#include "MainWindow.h"
#include "Measure.h"

int main(int argc, char** argv)
{
    MainWindow::applyScaleFactor(Measure::settingsFilePath());
    QApplication app(argc, argv);
    MainWindow::setApplicationIdentity();
    return MainWindow::run();
}
