#pragma once

#include "Platform.h"

// What every desktop session does through Qt alone: the screens, the modal
// dialogs, the notice, the beep, the URL opener and the print dialog.
class QtPlatform : public Platform {
public:
    QList<QRect> screenGeometries() override;
    QScreen *mainScreen() override;
    double backingScaleFactor(QScreen *screen) override;
    void beep() override;
    void showMessage(const QString &text) override;
    void showNotice(const QString &text) override;
    DialogAnswer askThreeButtons(const ThreeButtonDialog &dialog) override;
    void openUrl(const QUrl &url) override;
    std::unique_ptr<QPrinter> choosePrinter() override;
};
