// The buffer stock of a save: a buffer given back serves a later request of
// any size it has room for, the one already used that far first; what is
// held stays within the limit, counting a lent buffer by the bytes asked of
// it and a kept one by the bytes it has been used for.
#include "system/sharedbuffers.h"

#include <QtTest>

namespace {
constexpr uint64_t kMiB = 1u << 20;
}

class TestSharedBuffers : public QObject {
    Q_OBJECT
private slots:
    void keptBufferServesAnyRequestItHasRoomFor()
    {
        SharedBufferStock stock;
        stock.setLimit(100 * kMiB);
        stock.setStandardSize(4 * kMiB);
        WorkBuffer a;
        QVERIFY(stock.take(1 * kMiB, a));
        QCOMPARE(a.capacity, 4 * kMiB); // made as large as the largest request
        const uint8_t *first = a.data;
        stock.give(a);
        QVERIFY(!a.data);
        WorkBuffer b;
        QVERIFY(stock.take(3 * kMiB, b));
        QCOMPARE(b.data, first);
        WorkBuffer c;
        QVERIFY(stock.take(5 * kMiB, c)); // larger than any: a new one
        QVERIFY(c.data != first);
        QVERIFY(c.capacity >= 5 * kMiB);
        stock.give(b);
        stock.give(c);
    }

    // Of two kept buffers, a request takes one used that far already,
    // and of those the one used for the least beyond it.
    void takesTheBufferThatNeedsTheFewestNewPages()
    {
        SharedBufferStock stock;
        stock.setLimit(100 * kMiB);
        stock.setStandardSize(4 * kMiB);
        WorkBuffer little, much;
        QVERIFY(stock.take(1 * kMiB, little));
        QVERIFY(stock.take(3 * kMiB, much));
        const uint8_t *littleData = little.data;
        const uint8_t *muchData = much.data;
        stock.give(little);
        stock.give(much);
        WorkBuffer x;
        QVERIFY(stock.take(2 * kMiB, x));
        QCOMPARE(x.data, muchData);
        stock.give(x);
        WorkBuffer y;
        QVERIFY(stock.take(kMiB / 2, y));
        QCOMPARE(y.data, littleData);
        stock.give(y);
    }

    // A buffer used for 8 MiB and lent for 1 MiB counts as 1 MiB: another
    // used for 2 MiB given back beside it is kept, not freed. (A kept
    // buffer is told by what it was used for: a new one has been used for
    // nothing before.)
    void lentBufferCountsAsTheBytesAskedOfIt()
    {
        SharedBufferStock stock;
        stock.setLimit(8 * kMiB + kMiB / 2);
        stock.setStandardSize(8 * kMiB);
        WorkBuffer large;
        QVERIFY(stock.take(8 * kMiB, large));
        stock.give(large);
        WorkBuffer reused, other;
        QVERIFY(stock.take(1 * kMiB, reused));
        QCOMPARE(reused.touched, 8 * kMiB);
        QVERIFY(stock.take(2 * kMiB, other));
        stock.give(other);
        WorkBuffer again;
        QVERIFY(stock.take(1 * kMiB, again));
        QCOMPARE(again.touched, 2 * kMiB);
        stock.give(again);
        stock.give(reused);
    }

    // Over the limit, the kept buffer used for the least goes.
    void overTheLimitTheLeastUsedGoes()
    {
        SharedBufferStock stock;
        stock.setLimit(4 * kMiB);
        stock.setStandardSize(4 * kMiB);
        WorkBuffer a, b;
        QVERIFY(stock.take(3 * kMiB, a));
        QVERIFY(stock.take(2 * kMiB, b));
        const uint8_t *bData = b.data;
        stock.give(a); // 2 MiB lent and 3 MiB kept: over, a goes
        stock.give(b);
        WorkBuffer c, d;
        QVERIFY(stock.take(1 * kMiB, c));
        QCOMPARE(c.data, bData);
        QCOMPARE(c.touched, 2 * kMiB);
        QVERIFY(stock.take(1 * kMiB, d));
        QCOMPARE(d.touched, 1 * kMiB); // a new one: a is gone
        stock.give(c);
        stock.give(d);
    }
};

QTEST_GUILESS_MAIN(TestSharedBuffers)
#include "test_sharedbuffers.moc"
