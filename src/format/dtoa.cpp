// Correctly rounded conversion of doubles to decimal digits, in two modes: a number of
// significant digits (mode 2) and a number of digits after the point (mode 3). Three paths:
// double arithmetic with an error bound, exact double arithmetic for small integers, and the
// quotient of two big integers. Big-integer blocks are recycled by size class.
//
// The pools, the cache of powers of 5 and the digit block are per thread, so a conversion
// never depends on the formatter lock for its safety; the thread's blocks are freed when it
// ends.
#include "format/dtoa.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/alloc.h"

namespace brel {
namespace {

// A non-negative multi-precision integer; its words follow the header, least significant
// first. A value in use has no zero word at the top, except 0 itself.
struct FmtBigInt {
    FmtBigInt *next;  // free list, or the chain of cached powers of 5
    int32_t k;        // size class: 2^k words
    int32_t maxwds;
    int32_t sign;  // always 0 in the modes used here
    int32_t wds;
};
static_assert(sizeof(FmtBigInt) == 24);

constexpr int32_t kClassCount = 16;
constexpr int64_t kQuickMax = 14;

// The header, 2^k words and one spare word: a class-15 block used whole as digit text holds
// 131,099 characters and the terminator, which is the longest conversion callers can have.
constexpr size_t BlockBytes(int32_t k) {
    return sizeof(FmtBigInt) + (size_t{4} << k) + 4;
}

struct DtoaState {
    FmtBigInt *freeLists[kClassCount] = {};
    FmtBigInt *pow5 = nullptr;  // 5^4, 5^8, 5^16, ..., linked by next
    void *result = nullptr;     // the digit block of the last call
    int32_t resultClass = 0;
    uint64_t heapBlocks[kClassCount] = {};

    constexpr DtoaState() = default;
    DtoaState(const DtoaState &) = delete;
    DtoaState &operator=(const DtoaState &) = delete;
    ~DtoaState();
};

void FreeChain(FmtBigInt *&head) {
    while (head != nullptr) {
        FmtBigInt *next = head->next;
        MemFree(head);
        head = next;
    }
}

// Leaves the state empty and usable: a conversion run by a later thread-exit routine then
// starts again rather than touching freed blocks.
DtoaState::~DtoaState() {
    for (FmtBigInt *&list : freeLists)
        FreeChain(list);
    FreeChain(pow5);
    MemFree(result);
    result = nullptr;
}

constinit thread_local DtoaState tDtoa;

// The text of a zero value, which needs no block, so it prints even when the heap is
// exhausted. Nothing writes to it: a zero is never filled.
constinit char gZeroDigits[] = "0";

constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kBigTens[] = {1e16, 1e32, 1e64, 1e128, 1e256};

uint32_t *Words(FmtBigInt *b) {
    return reinterpret_cast<uint32_t *>(b + 1);
}

FmtBigInt *FmtBigIntAlloc(DtoaState &st, int32_t k) {
    if (k >= kClassCount)
        return nullptr;
    void *block = st.freeLists[k];
    if (block != nullptr) {
        st.freeLists[k] = st.freeLists[k]->next;
    } else {
        block = MemAlloc(BlockBytes(k));
        if (block == nullptr)
            return nullptr;
        st.heapBlocks[k]++;
    }
    return new (block) FmtBigInt{nullptr, k, int32_t{1} << k, 0, 0};
}

void FmtBigIntFree(DtoaState &st, FmtBigInt *b) {
    if (b == nullptr)
        return;
    b->next = st.freeLists[b->k];
    st.freeLists[b->k] = b;
}

FmtBigInt *FmtBigIntFromWord(DtoaState &st, uint64_t value) {
    FmtBigInt *b = FmtBigIntAlloc(st, 1);
    if (b == nullptr)
        return nullptr;
    Words(b)[0] = uint32_t(value);
    Words(b)[1] = uint32_t(value >> 32);
    b->wds = (value >> 32) != 0 ? 2 : 1;
    return b;
}

bool FmtBigIntIsZero(FmtBigInt *b) {
    return b->wds == 1 && Words(b)[0] == 0;
}

int32_t FmtBigIntCompare(FmtBigInt *a, FmtBigInt *b) {
    if (a->wds != b->wds)
        return a->wds - b->wds;
    const uint32_t *xa = Words(a);
    const uint32_t *xb = Words(b);
    for (int32_t i = a->wds - 1; i >= 0; i--) {
        if (xa[i] != xb[i])
            return xa[i] < xb[i] ? -1 : 1;
    }
    return 0;
}

int32_t FmtBigIntBits(FmtBigInt *b) {
    return 32 * b->wds - std::countl_zero(Words(b)[b->wds - 1]);
}

// The operations below that may allocate take a null input as a failure to pass on, and free
// their input when they fail, so a chain of them needs one check at its end.

// The loops below take the words two at a time as one 64-bit word (the layout is little
// endian), which halves their steps.
static_assert(std::endian::native == std::endian::little);
using Wide = unsigned __int128;

uint64_t LoadPair(const uint32_t *x) {
    uint64_t pair;
    std::memcpy(&pair, x, sizeof pair);
    return pair;
}

void StorePair(uint32_t *x, uint64_t pair) {
    std::memcpy(x, &pair, sizeof pair);
}

// b * m + a, in place unless the carry needs a larger block.
FmtBigInt *FmtBigIntMulAdd(DtoaState &st, FmtBigInt *b, uint32_t m, uint32_t a) {
    if (b == nullptr)
        return nullptr;
    uint32_t *x = Words(b);
    uint64_t carry = a;  // stays below 2^32
    int32_t i = 0;
    for (; i + 1 < b->wds; i += 2) {
        Wide y = Wide{LoadPair(x + i)} * m + carry;
        StorePair(x + i, uint64_t(y));
        carry = uint64_t(y >> 64);
    }
    if (i < b->wds) {
        uint64_t y = uint64_t{x[i]} * m + carry;
        x[i] = uint32_t(y);
        carry = y >> 32;
    }
    if (carry == 0)
        return b;
    if (b->wds == b->maxwds) {
        FmtBigInt *grown = FmtBigIntAlloc(st, b->k + 1);
        if (grown != nullptr) {
            std::memcpy(Words(grown), x, size_t(b->wds) * 4);
            grown->wds = b->wds;
        }
        FmtBigIntFree(st, b);
        if (grown == nullptr)
            return nullptr;
        b = grown;
    }
    Words(b)[b->wds++] = uint32_t(carry);
    return b;
}

// The product in a new block; neither input is freed.
FmtBigInt *FmtBigIntMultiply(DtoaState &st, FmtBigInt *a, FmtBigInt *b) {
    if (a->wds < b->wds)
        std::swap(a, b);
    int32_t wc = a->wds + b->wds;
    FmtBigInt *c = FmtBigIntAlloc(st, wc > a->maxwds ? a->k + 1 : a->k);
    if (c == nullptr)
        return nullptr;
    uint32_t *xc = Words(c);
    const uint32_t *xa = Words(a);
    const uint32_t *xb = Words(b);
    std::memset(xc, 0, size_t(wc) * 4);
    for (int32_t j = 0; j < b->wds; j++) {
        uint64_t y = xb[j];
        if (y == 0)
            continue;
        uint64_t carry = 0;
        for (int32_t i = 0; i < a->wds; i++) {
            uint64_t z = xa[i] * y + xc[i + j] + carry;
            xc[i + j] = uint32_t(z);
            carry = z >> 32;
        }
        xc[j + a->wds] = uint32_t(carry);
    }
    while (wc > 1 && xc[wc - 1] == 0)
        wc--;
    c->wds = wc;
    return c;
}

// b * 5^k; the powers from 5^4 on are squared once and kept.
FmtBigInt *FmtBigIntMulPow5(DtoaState &st, FmtBigInt *b, int32_t k) {
    static constexpr uint32_t kSmall[] = {5, 25, 125};
    if ((k & 3) != 0)
        b = FmtBigIntMulAdd(st, b, kSmall[(k & 3) - 1], 0);
    k >>= 2;
    if (b == nullptr || k == 0)
        return b;
    if (st.pow5 == nullptr)
        st.pow5 = FmtBigIntFromWord(st, 625);
    for (FmtBigInt *p5 = st.pow5;; p5 = p5->next) {
        if (p5 == nullptr) {
            FmtBigIntFree(st, b);
            return nullptr;
        }
        if ((k & 1) != 0) {
            FmtBigInt *product = FmtBigIntMultiply(st, b, p5);
            FmtBigIntFree(st, b);
            if (product == nullptr)
                return nullptr;
            b = product;
        }
        k >>= 1;
        if (k == 0)
            return b;
        if (p5->next == nullptr)
            p5->next = FmtBigIntMultiply(st, p5, p5);
    }
}

// b * 2^bits, in a block as large as the result needs; b is freed.
FmtBigInt *FmtBigIntShiftLeft(DtoaState &st, FmtBigInt *b, int32_t bits) {
    if (b == nullptr || bits == 0)
        return b;
    int32_t whole = bits >> 5;
    int32_t need = whole + b->wds + 1;
    int32_t k = b->k;
    for (int32_t capacity = b->maxwds; need > capacity; capacity <<= 1)
        k++;
    FmtBigInt *shifted = FmtBigIntAlloc(st, k);
    if (shifted == nullptr) {
        FmtBigIntFree(st, b);
        return nullptr;
    }
    uint32_t *to = Words(shifted);
    const uint32_t *from = Words(b);
    std::memset(to, 0, size_t(whole) * 4);
    to += whole;
    bits &= 31;
    int32_t wds = whole + b->wds;
    if (bits == 0) {
        std::memcpy(to, from, size_t(b->wds) * 4);
    } else {
        uint32_t spill = 0;
        for (int32_t i = 0; i < b->wds; i++) {
            to[i] = (from[i] << bits) | spill;
            spill = from[i] >> (32 - bits);
        }
        to[b->wds] = spill;
        if (spill != 0)
            wds++;
    }
    shifted->wds = wds;
    FmtBigIntFree(st, b);
    return shifted;
}

// b -= q * S for q <= 10, where the result is known to be non-negative.
void FmtBigIntSubtractMultiple(FmtBigInt *b, FmtBigInt *S, uint32_t q) {
    uint32_t *bx = Words(b);
    const uint32_t *sx = Words(S);
    uint64_t carry = 0;  // stays below q
    uint64_t borrow = 0;
    int32_t i = 0;
    for (; i + 1 < S->wds; i += 2) {
        Wide product = Wide{LoadPair(sx + i)} * q + carry;
        carry = uint64_t(product >> 64);
        Wide y = Wide{LoadPair(bx + i)} - uint64_t(product) - borrow;
        StorePair(bx + i, uint64_t(y));
        borrow = uint64_t(y >> 64) & 1;
    }
    if (i < S->wds) {
        uint64_t product = uint64_t{sx[i]} * q + carry;
        uint64_t y = uint64_t{bx[i]} - uint32_t(product) - borrow;
        bx[i] = uint32_t(y);
    }
    int32_t wds = S->wds;
    while (wds > 1 && bx[wds - 1] == 0)
        wds--;
    b->wds = wds;
}

// One decimal digit: floor(b / S) for b < 10 * S, leaving the remainder in b. S's top word
// has four leading zero bits, so the estimate from the top words is at most one too low.
uint32_t FmtBigIntQuoRem(FmtBigInt *b, FmtBigInt *S) {
    int32_t n = S->wds;
    if (b->wds < n)
        return 0;
    uint32_t q = Words(b)[n - 1] / (Words(S)[n - 1] + 1);
    if (q != 0)
        FmtBigIntSubtractMultiple(b, S, q);
    if (FmtBigIntCompare(b, S) >= 0) {
        q++;
        FmtBigIntSubtractMultiple(b, S, 1);
    }
    return q;
}

// The next `count` digits at once, count from 1 to 9: Q = floor(b * 10^(count-1) / S), and in
// the same pass b = 10 * (b * 10^(count-1) - Q * S), ready for the digit after them. One pass
// where QuoRem and MulAdd take two per digit. Done only when the top two words of b and S fix
// Q (the quotient bounds from S's top words rounded up and down agree) and b's block holds as
// many words as S; false leaves b as it was. The new b is below 10 * S, which fits S's words.
bool FmtBigIntDigits(FmtBigInt *b, FmtBigInt *S, int32_t count, uint64_t &q) {
    int32_t n = S->wds;
    if (n < 2 || b->maxwds < n)
        return false;
    uint32_t *bx = Words(b);
    const uint32_t *sx = Words(S);
    for (int32_t i = b->wds; i < n; i++)
        bx[i] = 0;
    Wide top = Wide{uint64_t{bx[n - 1]} << 32 | bx[n - 2]};
    uint64_t divisor = uint64_t{sx[n - 1]} << 32 | sx[n - 2];
    uint64_t scale = uint64_t(kTens[count - 1]);
    q = uint64_t(top * scale / (Wide{divisor} + 1));
    if (q != uint64_t(((top + 1) * scale - 1) / divisor))
        return false;
    uint64_t times = scale * 10;
    uint64_t taken = q * 10;
    uint64_t carryB = 0;
    uint64_t carryS = 0;
    uint64_t borrow = 0;
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        Wide pb = Wide{LoadPair(bx + i)} * times + carryB;
        carryB = uint64_t(pb >> 64);
        Wide ps = Wide{LoadPair(sx + i)} * taken + carryS;
        carryS = uint64_t(ps >> 64);
        Wide y = Wide{uint64_t(pb)} - uint64_t(ps) - borrow;
        borrow = uint64_t(y >> 64) & 1;
        StorePair(bx + i, uint64_t(y));
    }
    if (i < n)
        bx[i] = uint32_t(bx[i] * times + carryB - (sx[i] * taken + carryS) - borrow);
    while (n > 1 && bx[n - 1] == 0)
        n--;
    b->wds = n;
    return true;
}

// value = m * 2^e with m odd; x in [1, 2) and e2 with value = x * 2^e2 for the estimate of k.
struct SplitDouble {
    uint64_t m;
    int32_t e;
    double x;
    int32_t e2;
};

SplitDouble FmtDoubleToBigInt(uint64_t bits) {
    constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
    constexpr uint64_t kOne = uint64_t{1023} << 52;
    int32_t biased = int32_t(bits >> 52);
    uint64_t fraction = bits & kFraction;
    SplitDouble v{};
    if (biased != 0) {
        v.m = fraction | (uint64_t{1} << 52);
        v.e = biased - 1075;
        v.x = std::bit_cast<double>(fraction | kOne);
        v.e2 = biased - 1023;
    } else {
        // A subnormal value: its bits normalised as if the exponent range went on.
        int32_t shift = std::countl_zero(fraction) - 11;
        v.m = fraction;
        v.e = -1074;
        v.x = std::bit_cast<double>(((fraction << shift) & kFraction) | kOne);
        v.e2 = -1022 - shift;
    }
    int32_t zeros = std::countr_zero(v.m);
    v.m >>= zeros;
    v.e += zeros;
    return v;
}

// floor(log10(value)), or one more; exact once checked against the powers of ten.
int32_t EstimateK(const SplitDouble &v) {
    double ds = (v.x - 1.5) * 0.289529654602168 + 0.1760912590558 + v.e2 * 0.301029995663981;
    int32_t k = int32_t(ds);
    if (ds < 0 && ds != k)
        k--;
    return k;
}

char *TakeDigitBlock(DtoaState &st, int64_t chars) {
    int32_t k = 0;
    while (k < kClassCount && BlockBytes(k) < uint64_t(chars) + 1)
        k++;
    FmtBigInt *block = FmtBigIntAlloc(st, k);
    if (block == nullptr)
        return nullptr;
    st.result = block;
    st.resultClass = k;
    return reinterpret_cast<char *>(block);
}

void ReleaseDigitBlock(DtoaState &st) {
    if (st.result == nullptr)
        return;
    int32_t k = st.resultClass;
    FmtBigIntFree(st, new (st.result) FmtBigInt{nullptr, k, int32_t{1} << k, 0, 0});
    st.result = nullptr;
}

// Adds 1 to the last digit of s0..s, carrying through 9s; all 9s become "1" one place up.
char *BumpUp(char *s0, char *s, int32_t &k) {
    while (s > s0 && s[-1] == '9')
        s--;
    if (s == s0) {
        *s++ = '1';
        k++;
    } else {
        s[-1]++;
    }
    return s;
}

char *StripZeros(char *s0, char *s) {
    while (s > s0 && s[-1] == '0')
        s--;
    return s;
}

// The last `count` decimal digits of n, leading zeros included, ending just before `end`:
// two a step, which halves the chain of divisions.
void DigitsBefore(char *end, uint64_t n, int64_t count) {
    for (; count >= 2; count -= 2, n /= 100) {
        end -= 2;
        std::memcpy(end, kFmtDigitPairs.data() + 2 * (n % 100), 2);
    }
    if (count == 1)
        end[-1] = char('0' + n % 10);
}

// The digits in double arithmetic, accepted only when the error bound cannot change the
// rounding. Returns null when the exact path must decide.
char *QuickDigits(double d, int32_t mode, int64_t ilim, bool kCheck, char *s0, int32_t &kOut) {
    int32_t k = kOut;
    int32_t ieps = 2;
    if (k > 0) {
        double ds = kTens[k & 0xf];
        int32_t j = k >> 4;
        if ((j & 0x10) != 0) {
            j &= 0xf;
            d /= kBigTens[4];
            ieps++;
        }
        for (int32_t i = 0; j != 0; j >>= 1, i++) {
            if ((j & 1) != 0) {
                ieps++;
                ds *= kBigTens[i];
            }
        }
        d /= ds;
    } else if (k < 0) {
        d *= kTens[-k & 0xf];
        for (int32_t j = -k >> 4, i = 0; j != 0; j >>= 1, i++) {
            if ((j & 1) != 0) {
                ieps++;
                d *= kBigTens[i];
            }
        }
    }
    if (kCheck && d < 1.0 && ilim > 0) {
        if (mode == kFmtModeDecimals && --ilim == 0)
            return nullptr;
        k--;
        d *= 10.0;
        ieps++;
    }
    double eps = (ieps * d + 7.0) * 0x1p-52;
    char *s = s0;
    if (ilim == 0) {
        d -= 5.0;
        if (d > eps) {
            *s++ = '1';
            k++;
        } else if (!(d < -eps)) {
            return nullptr;
        }
        kOut = k;
        return s;
    }
    // All the digits from one multiplication by an exact power of ten: its one rounding is
    // smaller than the 7 units the bound allows for digit generation.
    eps *= kTens[ilim - 1];
    double scaled = d * kTens[ilim - 1];
    uint64_t n = uint64_t(scaled);
    double fraction = scaled - double(n);  // exact: scaled is below 2^53
    uint64_t limit = uint64_t(kTens[ilim]);
    if (n >= limit)
        return nullptr;
    if (fraction > 0.5 + eps)
        n++;
    else if (!(fraction < 0.5 - eps))
        return nullptr;
    if (n == limit) {
        *s++ = '1';
        kOut = k + 1;
        return s;
    }
    DigitsBefore(s + ilim, n, ilim);
    kOut = k;
    return StripZeros(s0, s + ilim);
}

// An integer below 10^15, in exact integer arithmetic: its digits, rounded after the ilim-th
// when there are more, half to even.
char *IntegerDigits(double d, int64_t ilim, char *s0, int32_t &k) {
    uint64_t n = uint64_t(d);
    int64_t count = k + 1;
    if (ilim < count) {
        uint64_t divisor = uint64_t(kTens[count - ilim]);
        uint64_t rest = n % divisor;
        n /= divisor;
        if (2 * rest > divisor || (2 * rest == divisor && (n & 1) != 0))
            n++;
        count = ilim;
        if (n == uint64_t(kTens[count])) {
            n /= 10;  // all 9s carried: one place up
            k++;
        }
    }
    DigitsBefore(s0 + count, n, count);
    return StripZeros(s0, s0 + count);
}

// A value m * 2^e with e < 0 whose digits, times 10^p with p <= 22, fit 128 bits: the digits
// are (m * 10^p) >> -e rounded half to even, exact without big integers. Returns null where
// that does not hold, and the exact path decides.
char *WideDigits(const SplitDouble &v, int32_t mode, int64_t ndigits, int64_t ilim, char *s0,
                 int32_t &k) {
    static constexpr auto kWideTens = [] {
        std::array<Wide, 23> tens{};
        tens[0] = 1;
        for (size_t i = 1; i < tens.size(); i++)
            tens[i] = tens[i - 1] * 10;
        return tens;
    }();
    int32_t shift = -v.e;
    if (shift <= 0 || shift >= 128 || (mode == kFmtModeDigits && ilim > 19))
        return nullptr;
    // Mode 2 asks for ilim digits: p = ilim - 1 - k, once more when k was one too high.
    int64_t p = mode == kFmtModeDecimals ? ndigits : ilim - 1 - k;
    for (;; p++) {
        if (p < 0 || p > 22)
            return nullptr;
        Wide n = Wide{v.m} * kWideTens[p];
        Wide q = n >> shift;
        if (mode == kFmtModeDigits && q < kWideTens[ilim - 1])
            continue;
        Wide rest = n - (q << shift);
        Wide half = Wide{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0))
            q++;
        if (q > UINT64_MAX)
            return nullptr;
        char text[20];
        char *end = text + sizeof text;
        DigitsBefore(end, uint64_t(q), sizeof text);
        char *first = text;
        while (first != end && *first == '0')
            first++;
        k = int32_t(end - first - p - 1);
        end = StripZeros(first, end);
        if (end - first > std::max<int64_t>(ilim, 1))
            return nullptr;  // more than the block holds: not with a right k, but never written
        std::memcpy(s0, first, size_t(end - first));
        return s0 + (end - first);
    }
}

// The value as b / S times 10^k, scaled so the first digit is floor(b / S).
char *ExactDigits(DtoaState &st, const SplitDouble &v, int32_t mode, int64_t ilim, bool kCheck,
                  char *s0, int32_t &k) {
    int32_t b2 = std::max(v.e, 0);
    int32_t s2 = std::max(-v.e, 0);
    int32_t b5 = k < 0 ? -k : 0;
    int32_t s5 = k > 0 ? k : 0;
    b2 += b5;
    s2 += s5;
    int32_t common = std::min(b2, s2);
    b2 -= common;
    s2 -= common;

    FmtBigInt *b = FmtBigIntMulPow5(st, FmtBigIntFromWord(st, v.m), b5);
    FmtBigInt *S = FmtBigIntMulPow5(st, FmtBigIntFromWord(st, 1), s5);
    if (b != nullptr && S != nullptr) {
        // Four leading zero bits in S's top word keep each quotient estimate within one.
        int32_t shift = (28 - ((FmtBigIntBits(S) + s2) & 31)) & 31;
        b = FmtBigIntShiftLeft(st, b, b2 + shift);
        S = FmtBigIntShiftLeft(st, S, s2 + shift);
    }
    if (b != nullptr && S != nullptr && kCheck && FmtBigIntCompare(b, S) < 0) {
        k--;
        b = FmtBigIntMulAdd(st, b, 10, 0);
        if (mode == kFmtModeDecimals)
            ilim--;
    }
    char *s = s0;
    if (b == nullptr || S == nullptr) {
        s = nullptr;
    } else if (ilim <= 0) {
        if (ilim == 0) {
            S = FmtBigIntMulAdd(st, S, 5, 0);
            if (S == nullptr) {
                s = nullptr;
            } else if (FmtBigIntCompare(b, S) > 0) {
                *s++ = '1';
                k++;
            }
        }
    } else {
        for (int64_t i = 1;; i++) {
            // All but the last digit, which decides the rounding, may come in runs.
            int32_t run = int32_t(std::min<int64_t>(ilim - i, 9));
            uint64_t q = 0;
            if (run > 0 && FmtBigIntDigits(b, S, run, q)) {
                DigitsBefore(s + run, q, run);
                s += run;
                i += run - 1;
                if (FmtBigIntIsZero(b)) {
                    s = StripZeros(s0, s);
                    break;
                }
                continue;
            }
            *s++ = char('0' + FmtBigIntQuoRem(b, S));
            if (FmtBigIntIsZero(b))
                break;
            if (i == ilim) {
                b = FmtBigIntShiftLeft(st, b, 1);
                if (b == nullptr) {
                    s = nullptr;
                    break;
                }
                int32_t cmp = FmtBigIntCompare(b, S);
                s = cmp > 0 || (cmp == 0 && (s[-1] & 1) != 0) ? BumpUp(s0, s, k)
                                                              : StripZeros(s0, s);
                break;
            }
            b = FmtBigIntMulAdd(st, b, 10, 0);
            if (b == nullptr) {
                s = nullptr;
                break;
            }
        }
    }
    FmtBigIntFree(st, b);
    FmtBigIntFree(st, S);
    return s;
}

char *Finish(char *s0, char *s, int32_t k, int32_t *decpt, char **end) {
    if (s == s0) {
        *s++ = '0';
        k = 0;
    }
    *s = '\0';
    *decpt = k + 1;
    if (end != nullptr)
        *end = s;
    return s0;
}

}  // namespace

char *FmtDtoa(double value, int32_t mode, int64_t ndigits, int32_t *decpt, int32_t *sign,
              char **end) {
    DtoaState &st = tDtoa;
    ReleaseDigitBlock(st);
    uint64_t bits = std::bit_cast<uint64_t>(value);
    *sign = int32_t(bits >> 63);
    bits &= ~(uint64_t{1} << 63);
    if (bits == 0) {
        *decpt = 1;
        if (end != nullptr)
            *end = gZeroDigits + 1;
        return gZeroDigits;
    }
    double d = std::bit_cast<double>(bits);
    SplitDouble v = FmtDoubleToBigInt(bits);
    int32_t k = EstimateK(v);
    bool kCheck = true;
    if (k >= 0 && k <= 22) {
        if (d < kTens[k])
            k--;
        kCheck = false;
    }
    int64_t ilim = mode == kFmtModeDecimals ? ndigits + k + 1 : std::max<int64_t>(ndigits, 1);
    char *s0 = TakeDigitBlock(st, std::max<int64_t>(ilim, 1));
    if (s0 == nullptr)
        return nullptr;
    char *s = nullptr;
    if (ilim < 0)
        s = s0;  // below half a unit of the last place even if k is one too high: no digit
    else if (ilim <= kQuickMax)
        s = QuickDigits(d, mode, ilim, kCheck, s0, k);
    if (s == nullptr && v.e >= 0 && k <= kQuickMax)
        s = IntegerDigits(d, ilim, s0, k);
    if (s == nullptr)
        s = WideDigits(v, mode, ndigits, ilim, s0, k);
    if (s == nullptr)
        s = ExactDigits(st, v, mode, ilim, kCheck, s0, k);
    return s == nullptr ? nullptr : Finish(s0, s, k, decpt, end);
}

char *FmtFloatToDigits(double value, int64_t ndigits, uint32_t flags, char *signOut, int64_t *decpt,
                       int32_t conversion, int64_t *length) {
    int32_t mode = conversion == 'f' ? kFmtModeDecimals : kFmtModeDigits;
    *signOut = value < 0 ? '-' : '\0';
    int32_t point = 0;
    int32_t sign = 0;
    char *end = nullptr;
    char *digits = FmtDtoa(value < 0 ? -value : value, mode, ndigits, &point, &sign, &end);
    if (digits == nullptr)
        return nullptr;
    *decpt = point;
    *length = end - digits;
    if ((flags & kFmtFlagAlternate) == 0)
        return digits;
    if (mode == kFmtModeDecimals && value != 0 && *length == 1 && digits[0] == '0')
        *decpt = 1 - ndigits;  // the zero stands in the last decimal place
    int64_t want = mode == kFmtModeDecimals ? ndigits + *decpt : ndigits;
    if (value == 0) {
        // Not filled: the caller prints these places as zeros without reading them.
        *length = want;
    } else if (want > *length) {
        std::memset(end, '0', size_t(want - *length));
        *length = want;
    }
    return digits;
}

int32_t FmtExponent(char *out, int32_t exponent, int32_t letter) {
    char *p = out;
    *p++ = char(letter);
    *p++ = exponent < 0 ? '-' : '+';
    uint32_t magnitude = exponent < 0 ? 0u - uint32_t(exponent) : uint32_t(exponent);
    char reversed[10];
    int32_t n = 0;
    do {
        reversed[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n == 1)
        *p++ = '0';
    while (n > 0)
        *p++ = reversed[--n];
    return int32_t(p - out);
}

uint64_t FmtDtoaHeapBlocks(int32_t k) {
    return k >= 0 && k < kClassCount ? tDtoa.heapBlocks[k] : 0;
}

}  // namespace brel
