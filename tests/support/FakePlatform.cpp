#include "FakePlatform.h"
#include "Tools.h"

#include "display/Window1.h"
#include "panel/Window2.h"
#include "prefs/Preferences.h"
#include "state/SharedState.h"

#include <QPainter>

QImage FakePlatform::captureRect(int left, int top, int width, int height)
{
    captureRequests.append(QRect(left, top, width, height));
    if (width <= 0 || height <= 0 || captureFails)
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    // Points become device pixels as on the real screen.
    painter.drawImage(QPoint(-qRound(left * scaleFactor), -qRound(top * scaleFactor)), screen);
    return picture;
}

QImage FakePlatform::captureDisplay(int index)
{
    if (index != 0 || captureFails)
        return {};
    return screen;
}

void FakePlatform::showMessage(const QString &text)
{
    messages.append(text);
    if (whileModal)
        whileModal();
}

DialogAnswer FakePlatform::askThreeButtons(const ThreeButtonDialog &dialog)
{
    dialogs.append(dialog);
    if (whileModal)
        whileModal();
    if (dialogAnswers.empty())
        return DialogAnswer::Cancel;
    const DialogAnswer answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
}

std::unique_ptr<QPrinter> FakePlatform::choosePrinter()
{
    if (printToPdf.isEmpty())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printToPdf);
    return printer;
}

FakePlatform &installFakePlatform()
{
    auto fake = std::make_unique<FakePlatform>();
    FakePlatform &reference = *fake;
    installTestPlatform(std::move(fake));
    return reference;
}

void resetSharedState()
{
    delete Window2::existing();
    delete Module1::w;
    Module1::AutoTrackMode.clear();
    Module1::MainScreen = nullptr;
    Module1::ScaleFactor = 0;
    Module1::N = 0;
    Module1::XIndex = 0;
    Module1::YIndex = 0;
    Module1::w = nullptr;
    prefModule::Mag = 0;
    prefModule::Window2Top = 0;
    prefModule::Window2Left = 0;
    prefModule::wTop = 0;
    prefModule::wLeft = 0;
    prefModule::wWidth = 0;
    prefModule::wHeight = 0;
    prefModule::wIsOpen = false;
    prefModule::gFailuresTold = {};
}
