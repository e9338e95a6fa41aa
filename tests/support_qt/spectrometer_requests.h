// The request bytes of the spectrometer protocol classes' command methods, checked through the
// scripted transaction seam: byte builders for the expected requests, a case type, the cases
// every spectrometer class must send alike (the methods of the same name and layout), and the
// check of one case. A family's test adds its own cases to the shared ones:
//   const auto cases = cat(sharedMethodCases<M34Protocol>(), {{"setDataMask", ...}});
//   ... QTest rows by index, then checkMethodCase(cases[index]);
#pragma once

#include <QByteArray>
#include <QString>
#include <QtTest>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "support/scripted_transact.h"

namespace spectrometer_test {

using Bytes = std::vector<uint8_t>;

inline Bytes hex(const char* text)
{
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return Bytes(b.begin(), b.end());
}

inline Bytes zeros(size_t n)
{
    return Bytes(n, 0);
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// A command method with the frame it must send (command and request bytes).
template <class P>
struct MethodCase {
    const char* name;
    std::function<bool(P&)> call;
    int command;
    Bytes request;
};

template <class P>
std::vector<MethodCase<P>> joinCases(std::vector<MethodCase<P>> first,
                                     const std::vector<MethodCase<P>>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The methods that every spectrometer class with the command sends the same way.
template <class P>
std::vector<MethodCase<P>> sharedMethodCases()
{
    return {
        {"sendKey 103", [](P& p) { return p.sendKey(103); }, 8041, hex("67 00 00 00")},
        {"restart", [](P& p) { return p.restart(); }, 8021, {}},
        {"exec8455", [](P& p) { return p.exec8455(); }, 8455, {}},
        {"write8301 flags 3", [](P& p) { return p.write8301(3); }, 8301, hex("41 02 00 00")},
        {"write8301 flags 0", [](P& p) { return p.write8301(0); }, 8301, hex("01 00 00 00")},
        {"write8301 flags 4", [](P& p) { return p.write8301(4); }, 8301, hex("01 00 00 00")},
        {"write8320 empty", [](P& p) { return p.write8320(5, QString()); }, 8320,
         cat({hex("00000000 FFFFFFFF 05000000"), zeros(268)})},
        {"write8432 300 chars", [](P& p) { return p.write8432(QString(300, QLatin1Char('x'))); },
         8432, Bytes(255, 'x')},
        {"write8432 empty", [](P& p) { return p.write8432(QString()); }, 8432, zeros(255)},
        {"write8437", [](P& p) { return p.write8437("ab", "cd"); }, 8437,
         cat({text("cd"), zeros(18), text("ab"), zeros(30)})},
        {"query8353", [](P& p) { return p.query8353(1, 2, 3, nullptr, nullptr); }, 8353,
         cat({hex("0200"), zeros(16), hex("0100 0300")})},
        {"write8018 cuts to 16 bits", [](P& p) { return p.write8018(0x12345, -1); }, 8018,
         hex("4523 FFFF")},
        {"write8312", [](P& p) { return p.write8312(1, 2, 3, 4); }, 8312,
         hex("01000000 02000000 0300 0400")},
        {"write8315", [](P& p) { return p.write8315(7, -1); }, 8315, hex("07000000 FFFFFFFF")},
        {"write8427", [](P& p) { return p.write8427("t", 0x0102); }, 8427,
         cat({hex("0201"), text("t"), zeros(254)})},
        {"write8438", [](P& p) { return p.write8438("t", 0x0102); }, 8438,
         cat({text("t"), zeros(63), hex("0201")})},
        {"write8435", [](P& p) { return p.write8435("a", "b", "c", "d", "e"); }, 8435,
         cat({text("a"), zeros(63), text("b"), zeros(15), text("c"), zeros(19), text("d"),
              zeros(19), text("e"), zeros(19)})},
        {"write8436", [](P& p) { return p.write8436("a", "b", "c", "d", "e"); }, 8436,
         cat({text("a"), zeros(63), text("b"), zeros(15), text("c"), zeros(63), text("d"),
              zeros(7), text("e"), zeros(63), zeros(16)})},
        {"write8011 utf-8 cut",
         [](P& p) { return p.write8011(QString::fromUtf8("abcdefg\xc3\xa9")); }, 8011,
         hex("61626364656667C3")},
        {"query8346", [](P& p) { return p.query8346("q", nullptr, nullptr); }, 8346,
         cat({text("q"), zeros(15)})},
        {"query8480 index second", [](P& p) { return p.query8480(nullptr, 9); }, 8480,
         hex("09000000")},
        {"query8321", [](P& p) { return p.query8321(-2, nullptr); }, 8321, hex("FEFFFFFF")},
    };
}

// One QTest row per case, by index.
template <class P>
void addMethodRows(const std::vector<MethodCase<P>>& cases)
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

// Bytes as spaced hex, so a mismatch shows where the requests differ.
inline QByteArray hexOf(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex(' ');
}

// A command method is false for every failed result: a refusal, silence and
// a failed send.
inline void checkFailuresAreFalse(const std::function<bool()>& call)
{
    for (int result : {1, 255, -1}) {
        support::ScriptedTransact failing;
        support::ScriptedAnswer a;
        a.result = result;
        failing.answers.push_back(a);
        QVERIFY2(!call(), qPrintable(QString::number(result)));
    }
}

// The case's method, bound to handle 31, sends exactly its frame with the reply wait, and is
// true only on result 0 (a refusal, silence and a failed send are false).
template <class P>
void checkMethodCase(const MethodCase<P>& c)
{
    P p;
    p.bind(31, nullptr);
    {
        support::ScriptedTransact seam;
        QVERIFY(c.call(p));
        QCOMPARE(seam.sent.size(), size_t(1));
        QCOMPARE(seam.sent[0].id, 31);
        QCOMPARE(seam.sent[0].command, c.command);
        QCOMPARE(seam.sent[0].wait, 1);
        QCOMPARE(hexOf(seam.sent[0].payload), hexOf(c.request));
    }
    checkFailuresAreFalse([&] { return c.call(p); });
}

} // namespace spectrometer_test
