#include "StarSim.h"

#include "Tools.h"

#include <QRegularExpression>
#include <QTest>

bool StarSim::start(const QStringList &arguments)
{
    process_.start(QStringLiteral(GLINTWELL_BINARY_DIR "/starsim"), arguments);
    return process_.waitForStarted();
}

StarSim::~StarSim()
{
    process_.kill();
    process_.waitForFinished();
}

QPointF StarSim::star()
{
    process_.waitForReadyRead(1000);
    output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    static const QRegularExpression line(R"(star (-?[\d.]+) (-?[\d.]+)\n)");
    QPointF latest(-1, -1);
    for (const QRegularExpressionMatch &match : line.globalMatch(output_))
        latest = QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
    output_ = output_.right(200);
    return latest;
}

QPoint pointer()
{
    const QString location = runTool("xdotool", {"getmouselocation", "--shell"});
    static const QRegularExpression x(R"(X=(-?\d+))"), y(R"(Y=(-?\d+))");
    return QPoint(x.match(location).captured(1).toInt(), y.match(location).captured(1).toInt());
}

void press(const QString &keys, int holdMs)
{
    runTool("xdotool", {"keydown", keys});
    QTest::qWait(holdMs);
    runTool("xdotool", {"keyup", keys});
}
