#include "auswertung/stammdaten/PhotoPreparation.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace PhotoPreparation {
namespace {

QString formatsText()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains("heic") ? QStringLiteral("JPEG, PNG oder HEIC") : QStringLiteral("JPEG oder PNG");
}

PreparedPhoto refused(const QString &problem)
{
    PreparedPhoto photo;
    photo.problem = problem;
    return photo;
}

// The 3:4 part of a picture of the given upright size, in its pixels.
QRectF frameRect(const QSizeF &upright, const PhotoFrame &frame)
{
    double width = upright.width() * frame.width;
    if (!frame.Valid() || width <= 0)
        width = std::min(upright.width(), upright.height() * 3.0 / 4.0);
    width = std::min({width, upright.width(), upright.height() * 3.0 / 4.0});
    const double height = width * 4.0 / 3.0;
    double left = frame.Valid() ? upright.width() * frame.left : (upright.width() - width) / 2;
    double top = frame.Valid() ? upright.height() * frame.top : (upright.height() - height) / 2;
    left = std::clamp(left, 0.0, upright.width() - width);
    top = std::clamp(top, 0.0, upright.height() - height);
    return QRectF(left, top, width, height);
}

}  // namespace

bool JpegComplete(const QByteArray &data)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data.at(i)); };
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    // The segments before the picture data, by their lengths (a thumbnail inside the
    // EXIF segment has markers of its own that must not count).
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (byte(at) != 0xFF)
            return false;
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2)
            return false;
        at += 2 + length;
        if (marker == 0xDA)
            break;  // start of scan: picture data follows
    }
    // The end marker after the picture data (stuffed 0xFF 0x00 and restart markers are
    // no end); a progressive JPEG has several scans before it.
    for (qsizetype i = at; i + 1 < data.size(); ++i) {
        if (byte(i) == 0xFF && byte(i + 1) == 0xD9)
            return true;
    }
    return false;
}

QByteArray FormatOf(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    // HEIF: a "ftyp" box first, with a brand of HEVC pictures.
    static const QList<QByteArray> heifBrands = {"heic", "heix", "mif1", "msf1", "hevc", "hevx"};
    if (data.size() >= 12 && data.mid(4, 4) == "ftyp" && heifBrands.contains(data.mid(8, 4))
        && QImageReader::supportedImageFormats().contains("heic"))
        return "heic";
    return {};
}

int JpegScans(const QByteArray &data, int stopAfter)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data.at(i)); };
    int scans = 0;
    qsizetype at = 2;
    while (at + 4 <= data.size() && scans <= stopAfter) {
        if (byte(at) != 0xFF)
            return scans;
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD9)
            break;  // end of the picture
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2)
            return scans;
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        ++scans;
        // The scan's data runs to the next marker (stuffed 0xFF 0x00 and restart markers
        // belong to it).
        while (at + 1 < data.size() && !(byte(at) == 0xFF && byte(at + 1) != 0x00 && (byte(at + 1) < 0xD0 || byte(at + 1) > 0xD7)))
            ++at;
    }
    return scans;
}

PreparedPhoto Prepare(const QByteArray &data, const PhotoFrame &frame)
{
    if (data.isEmpty())
        return refused(QStringLiteral("Es wurde kein Bild geschickt."));
    if (data.size() > MaxBytes)
        return refused(QStringLiteral("Die Datei ist %1 MB groß; höchstens %2 MB sind erlaubt.")
                           .arg(QString::number(double(data.size()) / (1024 * 1024), 'f', 1))
                           .arg(MaxBytes / (1024 * 1024)));
    const QByteArray format = FormatOf(data);
    if (format.isEmpty())
        return refused(QStringLiteral("Die Datei ist kein JPEG- oder PNG-Bild (erkannt am Inhalt, nicht am Namen; erlaubt: %1). "
                                      "SVG, GIF und andere Formate nimmt die Auswertung nicht an.")
                           .arg(formatsText()));
    if (format == "jpeg") {
        const int scans = JpegScans(data);
        if (scans > MaxScans)
            return refused(QStringLiteral("Das JPEG ist in mehr als %1 Durchgängen gespeichert (progressiv); höchstens %1 sind "
                                          "erlaubt. Bitte das Bild als normales JPEG speichern oder ein Foto der Kamera nehmen.")
                               .arg(MaxScans));
    }
    QByteArray bytes = data;  // QBuffer wants a non-const array; this shares the data
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format found above, never another one Qt would guess from the bytes.
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!reader.canRead() || !stored.isValid())
        return refused(QStringLiteral("Die Datei ist kein lesbares Bild (erlaubt: %1).").arg(formatsText()));
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels > MaxPixels)
        return refused(QStringLiteral("Das Bild hat %1 × %2 Bildpunkte (%3 Megapixel); höchstens %4 Megapixel sind erlaubt.")
                           .arg(stored.width())
                           .arg(stored.height())
                           .arg(QString::number(double(pixels) / 1e6, 'f', 0))
                           .arg(MaxPixels / 1'000'000));
    // What the decoder holds before it scales: four bytes a pixel, eight for a PNG of 16 bits.
    const int bytesPerPixel = format == "png" && data.size() > 24 && static_cast<unsigned char>(data.at(24)) == 16 ? 8 : 4;
    if (format != "jpeg" && pixels * bytesPerPixel > MaxDecodedBytes)
        return refused(QStringLiteral("Das Bild braucht entpackt %1 MB (%2 Megapixel%3); höchstens %4 MB sind erlaubt. Bitte kleiner%5 "
                                      "speichern.")
                           .arg(pixels * bytesPerPixel / (1024 * 1024))
                           .arg(QString::number(double(pixels) / 1e6, 'f', 0))
                           .arg(bytesPerPixel == 8 ? QStringLiteral(" mit 16 Bit je Farbe") : QString())
                           .arg(MaxDecodedBytes / (1024 * 1024))
                           .arg(bytesPerPixel == 8 ? QStringLiteral(" oder mit 8 Bit je Farbe") : QString()));
    reader.setAllocationLimit(int(MaxDecodedBytes / (1024 * 1024)));
    if (reader.format() == "jpeg" && !JpegComplete(data))
        return refused(QStringLiteral("Das JPEG ist unvollständig (die Datei endet mitten im Bild). Bitte erneut hochladen."));

    // Decoded only as large as the stored part needs: a 12 MP photo becomes a few MP.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSizeF upright = turned ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
    const QRectF wanted = frameRect(upright, frame);
    const double scale = std::min(1.0, MaxWidth / wanted.width());
    if (scale < 1.0)
        reader.setScaledSize(
            QSize(std::max(1, int(std::lround(stored.width() * scale))), std::max(1, int(std::lround(stored.height() * scale)))));
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // The library's own (English) reason goes to the log; the person reads German.
        qWarning().noquote() << "Auswertung: Foto nicht lesbar –" << reader.errorString();
        return refused(
            QStringLiteral("Das Bild ließ sich nicht lesen (die Datei ist beschädigt oder in einer Form gespeichert, die "
                           "die Auswertung nicht kennt). Bitte eine andere Datei wählen."));
    }

    // The same part in the decoded picture's pixels.
    const double sx = image.width() / upright.width(), sy = image.height() / upright.height();
    QRect part(int(std::lround(wanted.left() * sx)), int(std::lround(wanted.top() * sy)), int(std::lround(wanted.width() * sx)),
               int(std::lround(wanted.height() * sy)));
    part = part.intersected(image.rect());
    if (part.width() < 3 || part.height() < 4)
        return refused(QStringLiteral("Das Bild ist zu klein für ein Foto."));
    const int width = std::min(MaxWidth, part.width());
    const int height = std::min(MaxHeight, width * 4 / 3);
    const QImage cut =
        image.copy(part).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    image = QImage();

    PreparedPhoto photo;
    QBuffer out(&photo.jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(Quality);
    writer.setOptimizedWrite(true);
    if (!writer.write(cut))
        return refused(QStringLiteral("Das Foto ließ sich nicht als JPEG speichern (%1).").arg(writer.errorString()));
    photo.size = cut.size();
    return photo;
}

}  // namespace PhotoPreparation
