/* The language engine's C interface: one engine object per caller, holding one
 * translation table read from an XML data-packet file (fields COD, ID, TRADUCAO).
 * The program loads this library by name at run time and resolves these entry
 * points by name; nothing else crosses between the two.
 *
 * Texts are UTF-8, NUL-terminated. Every text the engine returns is allocated by
 * the engine and given back with vlgvelmarxml_FreeString. Every entry point
 * catches all exceptions and reports them as VLGVELMARXML_E_FAIL. */
#ifndef VLGVELMARXML_H
#define VLGVELMARXML_H

#ifdef __cplusplus
extern "C" {
#endif

#define VLGVELMARXML_API_VERSION 1

#if defined(VLGVELMARXML_BUILD)
#define VLGVELMARXML_EXPORT __attribute__((visibility("default")))
#else
#define VLGVELMARXML_EXPORT
#endif

typedef struct vlgvelmarxml vlgvelmarxml;

enum {
    VLGVELMARXML_OK = 0,
    /* Traducao: the text was added to the table in memory, but the file could not be written. */
    VLGVELMARXML_S_NOTSAVED = 1,
    VLGVELMARXML_E_FAIL = -1,
    VLGVELMARXML_E_INVALIDARG = -2,
    /* No table is open: no file set yet, or the file could not be read. */
    VLGVELMARXML_E_NOTLOADED = -3
};

VLGVELMARXML_EXPORT int vlgvelmarxml_ApiVersion(void);

/* A new engine with no table; NULL when it cannot be made. */
VLGVELMARXML_EXPORT vlgvelmarxml *vlgvelmarxml_Create(void);
VLGVELMARXML_EXPORT void vlgvelmarxml_Release(vlgvelmarxml *engine);

/* The path of the loaded table; empty before the first put. */
VLGVELMARXML_EXPORT int vlgvelmarxml_GetXMLFileName(vlgvelmarxml *engine, char **value);
/* Drops the current table and loads this one. The path is kept even when the
 * file cannot be read; the result is then VLGVELMARXML_E_NOTLOADED. */
VLGVELMARXML_EXPORT int vlgvelmarxml_PutXMLFileName(vlgvelmarxml *engine, const char *path);

/* The translation of pStrID. A missing text gives the empty text, or, with
 * AddNotFound on, the text itself (added to the table and the file). */
VLGVELMARXML_EXPORT int vlgvelmarxml_GetTraducao(vlgvelmarxml *engine, const char *pStrID,
                                                 char **value);

/* Off for every newly loaded table; setting it before any table was set has no effect. */
VLGVELMARXML_EXPORT int vlgvelmarxml_GetAddNotFound(vlgvelmarxml *engine, int *value);
VLGVELMARXML_EXPORT int vlgvelmarxml_PutAddNotFound(vlgvelmarxml *engine, int value);

VLGVELMARXML_EXPORT void vlgvelmarxml_FreeString(char *value);

/* Types for callers that resolve the entry points by name. */
typedef int (*vlgvelmarxml_ApiVersion_fn)(void);
typedef vlgvelmarxml *(*vlgvelmarxml_Create_fn)(void);
typedef void (*vlgvelmarxml_Release_fn)(vlgvelmarxml *);
typedef int (*vlgvelmarxml_GetXMLFileName_fn)(vlgvelmarxml *, char **);
typedef int (*vlgvelmarxml_PutXMLFileName_fn)(vlgvelmarxml *, const char *);
typedef int (*vlgvelmarxml_GetTraducao_fn)(vlgvelmarxml *, const char *, char **);
typedef int (*vlgvelmarxml_GetAddNotFound_fn)(vlgvelmarxml *, int *);
typedef int (*vlgvelmarxml_PutAddNotFound_fn)(vlgvelmarxml *, int);
typedef void (*vlgvelmarxml_FreeString_fn)(char *);

#ifdef __cplusplus
}
#endif

#endif
