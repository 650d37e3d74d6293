// The XML text builder: declaration, tags, attribute lists and typed element values appended to
// an XGBuf, and the XML escaping of texts. A failed growth sticks in the buffer's status.
#pragma once

#include <cstdint>

#include "qxbrel64/log.h"
#include "qxbrel64/types.h"

namespace brel {

inline constexpr char kXGDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

XGBuf *XGBufAlloc(uint32_t capacity, uint16_t declaration);
char *XGBufReAllocContent(XGBuf *buf, uint32_t capacity, uint16_t declaration);
// keep 1 hands the text to the caller; otherwise it is freed. Returns the text kept or null.
char *XGBufDestroy(XGBuf *buf, uint16_t keep);
void XGBufFreeContent(char *text);

StatusCode XGBufCatBeginNode(XGBuf *buf, const char *name, const XGBuf *attributes);
StatusCode XGBufCatEmptyNode(XGBuf *buf, const char *name, const XGBuf *attributes);
StatusCode XGBufCatEndNode(XGBuf *buf, const char *name);
StatusCode XGBufCatAttribute(XGBuf *attributes, const char *name, const void *value, uint32_t size,
                             uint8_t type, const XGValueFormat *format);
StatusCode XGBufCatNodeValue(XGBuf *buf, const void *value, uint32_t size, uint8_t type,
                             const XGValueFormat *format);
StatusCode XGBufCatNode(XGBuf *buf, const char *name, const XGBuf *attributes, const void *value,
                        uint32_t size, uint8_t type, const XGValueFormat *format);
// Appends `length` bytes to the buffer as they stand (the sticky status applies).
StatusCode XGBufCatRaw(XGBuf *buf, const char *text, uint32_t length);

char *XGEscapeXMLUTF8Str(const char *text, uint32_t *length, uint32_t passes);

// How XGCharData escapes: every " & ' < > (as XGEscapeXMLUTF8Str), or only < > and an & that
// does not begin a well-formed reference, so that text a caller escaped already stays as it is.
enum class XGEscape : uint8_t { All, KeepReferences };

// `text` as well-formed character data, in a heap text of `*length` bytes (MemFree): at most
// the first `bound` bytes (0: all), cut at a character boundary; every byte that does not
// begin a well-formed UTF-8 character, and every character XML does not allow (C0 controls
// but TAB, LF and CR; U+FFFE, U+FFFF), becomes U+FFFD; then escaped. Null without memory.
char *XGCharData(const char *text, uint32_t bound, XGEscape escape, uint32_t *length);

}  // namespace brel
