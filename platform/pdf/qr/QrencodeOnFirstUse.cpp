// The libqrencode entry points the program uses, with libqrencode itself
// loaded at the first QR symbol: the first window shows none, so the library
// need not be loaded, relocated and set up before it.
#include <qrencode.h>

#include <dlfcn.h>

#include <cerrno>

namespace
{
struct QrencodeEntryPoints
{
    QRcode* (*encodeString)(const char*, int, QRecLevel, QRencodeMode, int) = nullptr;
    void (*free)(QRcode*) = nullptr;
};

template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

/** The loaded library's entry points, loading it on the first call; null when it cannot be loaded. */
const QrencodeEntryPoints* entryPoints()
{
    static const QrencodeEntryPoints loaded = []
    {
        QrencodeEntryPoints found;
        void* library = dlopen(TARNIL_QRENCODE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr && !(resolve(library, "QRcode_encodeString", found.encodeString) &&
                                    resolve(library, "QRcode_free", found.free)))
        {
            found = QrencodeEntryPoints();
            dlclose(library);
        }
        return found;
    }();
    return loaded.encodeString != nullptr ? &loaded : nullptr;
}
} // namespace

extern "C"
{
    QRcode* QRcode_encodeString(const char* string, int version, QRecLevel level, QRencodeMode hint, int casesensitive)
    {
        const QrencodeEntryPoints* ready = entryPoints();
        if (ready == nullptr)
        {
            // As the library fails when it cannot make a symbol: no symbol, errno set; callers show none.
            errno = ENOSYS;
            return nullptr;
        }
        return ready->encodeString(string, version, level, hint, casesensitive);
    }

    void QRcode_free(QRcode* qrcode)
    {
        // A symbol exists only once the library has loaded.
        if (qrcode != nullptr)
            entryPoints()->free(qrcode);
    }
}
