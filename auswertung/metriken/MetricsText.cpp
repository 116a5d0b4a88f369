#include "auswertung/metriken/MetricsText.h"

#include <cmath>

void MetricsText::Metric(const QByteArray &name, const QByteArray &type, const QString &help)
{
    QString text = help;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    m_text += "# HELP " + name + ' ' + text.toUtf8() + '\n';
    m_text += "# TYPE " + name + ' ' + type + '\n';
}

QByteArray MetricsText::Escape(const QString &labelValue)
{
    QByteArray text = labelValue.toUtf8();
    text.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return text;
}

void MetricsText::Sample(const QByteArray &name, const Labels &labels, double value)
{
    m_text += name;
    if (!labels.isEmpty()) {
        m_text += '{';
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (i > 0)
                m_text += ',';
            m_text += labels.at(i).first + "=\"" + Escape(labels.at(i).second) + '"';
        }
        m_text += '}';
    }
    m_text += ' ';
    if (std::isinf(value))
        m_text += value > 0 ? "+Inf" : "-Inf";
    else if (value == std::floor(value) && std::fabs(value) < 1e15)
        m_text += QByteArray::number(qint64(value));
    else
        m_text += QByteArray::number(value, 'g', 10);
    m_text += '\n';
}
