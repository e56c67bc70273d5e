#pragma once

/*
    da3Zaro: the card-reader kit.

    C-style operations over opaque handles (manager, reader, card, command and
    response objects). Every operation returns a 32-bit status: 0 on success,
    one of the negative DA3ZARO_E_* codes otherwise; results come back through
    out-parameters, which are left untouched on failure unless said otherwise.

    Handles belong to the manager that produced them: once the manager is
    disposed, its reader and card handles answer DA3ZARO_E_BAD_HANDLE. A card
    handle stands for one insertion of a card; after the card is removed it
    answers DA3ZARO_E_NO_CARD.

    The kit is safe to call from several threads; one card handle holds at
    most one connection, shared by every thread that uses it.

    Card commands follow ISO/IEC 7816-4 and -8. The kit clears the card's last
    status word when a card command starts, so an operation that sent nothing
    never leaves an older answer behind, and completes T=0 "61xx" answers with
    GET RESPONSE (and "6Cxx" by repeating the command with the length the card
    asked for) before anything reaches the caller.
*/

#include <cstdint>

#ifdef __cplusplus
extern "C"
{
#endif

    /* ---- handles ---------------------------------------------------------- */

    typedef struct da3ZaroManagerObject* da3ZaroManager;
    typedef struct da3ZaroReaderObject* da3ZaroReader;
    typedef struct da3ZaroCardObject* da3ZaroCard;
    typedef struct da3ZaroCAPDUObject* da3ZaroCAPDU;
    typedef struct da3ZaroRAPDUObject* da3ZaroRAPDU;

    /* ---- status codes ----------------------------------------------------- */

    enum
    {
        DA3ZARO_OK = 0,
        /** General failure (bad argument, operation refused by the kit). */
        DA3ZARO_E_GENERAL = -1,
        /** The handle is unknown or belongs to a disposed manager. */
        DA3ZARO_E_BAD_HANDLE = -2,
        /** No card in the reader, the card was removed, or it is not connected. */
        DA3ZARO_E_NO_CARD = -3,
        /** The exchange with the reader or the card failed. */
        DA3ZARO_E_TRANSPORT = -4,
        /** The caller's area is too small for the result. */
        DA3ZARO_E_BUFFER_TOO_SMALL = -5,
        /** The card answered with a status word other than 9000; the word is
            kept (da3Zaro_GetResponseStatus). */
        DA3ZARO_E_CARD_STATUS = -6,
        /** This reader has no fingerprint capture. */
        DA3ZARO_E_NO_CAPTURE = -7,
        /** No reader service at all (driver library or daemon missing). */
        DA3ZARO_E_NO_SERVICE = -14
    };

    /* ---- argument values -------------------------------------------------- */

    enum
    {
        /** Reader and card models: 1 is the supported one. */
        DA3ZARO_MODEL_SUPPORTED = 1,

        /** da3Zaro_Connect share mode. */
        DA3ZARO_SHARE_EXCLUSIVE = 1,
        DA3ZARO_SHARE_SHARED = 2,

        /** da3Zaro_Connect protocols (a bit set). */
        DA3ZARO_PROTOCOL_T0 = 1,
        DA3ZARO_PROTOCOL_T1 = 2,
        DA3ZARO_PROTOCOL_T0_OR_T1 = 3,

        /** da3Zaro_Disconnect disposition. */
        DA3ZARO_LEAVE_CARD = 0,
        DA3ZARO_RESET_CARD = 1,

        /** da3Zaro_ManageSecurityEnvironment operation: P1 P2 41 B6 or 41 B8. */
        DA3ZARO_MSE_SIGNATURE = 1,
        DA3ZARO_MSE_DECIPHERMENT = 2,

        /** da3Zaro_ManageSecurityEnvironment algorithm: RSA with PKCS#1 v1.5. */
        DA3ZARO_ALGORITHM_RSA_PKCS1 = 0x11,

        /** da3Zaro_PerformSecurityOperation operation. */
        DA3ZARO_PSO_DECIPHER = 1,
        DA3ZARO_PSO_COMPUTE_SIGNATURE = 3,

        /** Size of the area that da3ZaroReader_GetDeviceName callers pass. */
        DA3ZARO_DEVICE_NAME_AREA = 5000
    };

    /* ---- callbacks -------------------------------------------------------- */

    /** Runs on a kit thread when a card leaves a reader of the manager. The name
        is valid during the call only. The callback may dispose the manager. */
    typedef void (*da3ZaroCardRemovedEvent)(const char* readerName, void* userData);

    /** Runs on a kit thread when a reader of the manager goes away. */
    typedef void (*da3ZaroReaderRemovedEvent)(const char* readerName, void* userData);

    /** Progress of a long read: bytes done of the total. */
    typedef void (*da3ZaroProgressCallback)(uint32_t done, uint32_t total, void* userData);

    /* ---- manager ---------------------------------------------------------- */

    /** Starts the kit and puts a new manager handle in *manager.
        DA3ZARO_E_NO_SERVICE when there is no reader service at all. */
    int32_t da3ZaroManager_Initialize(da3ZaroManager* manager);

    /** Stops the kit's threads and frees the manager with its readers and cards
        (cards are left as they are). Safe to call from a removal callback. */
    int32_t da3ZaroManager_Dispose(da3ZaroManager manager);

    /** Number of readers attached now. */
    int32_t da3ZaroManager_GetReaderCount(da3ZaroManager manager, int32_t* count);

    /** Number of cards present in all readers now. */
    int32_t da3ZaroManager_GetCardCount(da3ZaroManager manager, int32_t* count);

    /** The reader at index (0 .. count-1, the kit's order). A reader keeps its
        handle for the manager's life. DA3ZARO_E_GENERAL for an index out of range. */
    int32_t da3ZaroManager_GetReader(da3ZaroManager manager, int32_t index, da3ZaroReader* reader);

    /** Registers (or, with a null callback, clears) the card-removed event. */
    int32_t da3ZaroManager_SetCardRemovedEvent(da3ZaroManager manager, da3ZaroCardRemovedEvent callback,
                                               void* userData);

    /** Registers (or, with a null callback, clears) the reader-removed event. */
    int32_t da3ZaroManager_SetReaderRemovedEvent(da3ZaroManager manager, da3ZaroReaderRemovedEvent callback,
                                                 void* userData);

    /* ---- reader ----------------------------------------------------------- */

    /** Copies the reader's PC/SC name, NUL-terminated, into name (size bytes,
        callers pass DA3ZARO_DEVICE_NAME_AREA). DA3ZARO_E_BUFFER_TOO_SMALL when the
        name and its NUL do not fit. */
    int32_t da3ZaroReader_GetDeviceName(da3ZaroReader reader, char* name, uint32_t size);

    /** The reader's model; DA3ZARO_MODEL_SUPPORTED for a BIOTHENTIC reader. */
    int32_t da3ZaroReader_GetModel(da3ZaroReader reader, int32_t* model);

    /** The card in the slot (0 is the only slot): a handle, or a null handle
        with status 0 when the slot is empty. The handle stays the same while the
        same card stays inserted. DA3ZARO_E_TRANSPORT once the reader is gone. */
    int32_t da3ZaroReader_GetCard(da3ZaroReader reader, int32_t slot, da3ZaroCard* card);

    /** Starts a fingerprint capture on the reader's sensor, dropping any template
        captured before. DA3ZARO_E_NO_CAPTURE on a reader without a sensor. */
    int32_t da3ZaroReader_StartCaptureTemplate(da3ZaroReader reader);

    /** *capturing becomes nonzero while a capture waits for a finger, 0 once a
        template was captured or no capture runs. */
    int32_t da3ZaroReader_IsCapturing(da3ZaroReader reader, int32_t* capturing);

    /** Stops a running capture; nothing happens when none runs. */
    int32_t da3ZaroReader_Abort(da3ZaroReader reader);

    /* ---- card ------------------------------------------------------------- */

    /** The card's model; DA3ZARO_MODEL_SUPPORTED for the supported card. */
    int32_t da3Zaro_GetModel(da3ZaroCard card, int32_t* model);

    /** Connects to the card (share mode DA3ZARO_SHARE_*, protocols
        DA3ZARO_PROTOCOL_*). Connecting a card that is already connected keeps
        that connection and its card state. */
    int32_t da3Zaro_Connect(da3ZaroCard card, int32_t shareMode, int32_t protocols);

    /** Ends the connection. DA3ZARO_LEAVE_CARD keeps the card's state (its
        verifications, security environment and current file) for the next
        connection; DA3ZARO_RESET_CARD resets the card, which clears them all.
        A card that is not connected is left as it is, with status 0. */
    int32_t da3Zaro_Disconnect(da3ZaroCard card, int32_t disposition);

    /** SELECT by file identifier (00 A4 00 04 02 fid). *size receives the EF's
        size, or a DF's total size, or 0 when the card reports none.
        DA3ZARO_E_CARD_STATUS with status word 6A82 when the file is absent. */
    int32_t da3Zaro_SelectFile(da3ZaroCard card, uint16_t fileId, uint32_t* size);

    /** READ BINARY of the selected EF from offset, in chunks of at most 255
        bytes. *length holds the bytes wanted on entry (data must hold as many)
        and the bytes read on success; fewer come back when the file ends first.
        The progress callback may be null. Offsets above 32767 are refused. */
    int32_t da3Zaro_ReadBinary(da3ZaroCard card, uint32_t offset, uint8_t* data, uint32_t* length,
                               da3ZaroProgressCallback progress, void* progressUserData);

    /** 0 when the card holds the private key with this reference
        (00 22 41 B6 03 84 01 ref); DA3ZARO_E_CARD_STATUS with 6A88 otherwise.
        The security environment then names the key but no algorithm. */
    int32_t da3Zaro_CheckKey(da3ZaroCard card, int32_t keyReference);

    /** Clears the holder's verification (reference 08) on the card (00 20 FF 08). */
    int32_t da3Zaro_ResetSecurityContext(da3ZaroCard card);

    /** MANAGE SECURITY ENVIRONMENT SET: operation DA3ZARO_MSE_SIGNATURE (41 B6) or
        DA3ZARO_MSE_DECIPHERMENT (41 B8), algorithm reference (0x11) and key
        reference (1): 00 22 41 Bx 06 80 01 alg 84 01 key. */
    int32_t da3Zaro_ManageSecurityEnvironment(da3ZaroCard card, int32_t operation, int32_t algorithm,
                                              int32_t keyReference);

    /** PERFORM SECURITY OPERATION over data (at most 254 bytes):
        DA3ZARO_PSO_COMPUTE_SIGNATURE (00 2A 9E 9A) or DA3ZARO_PSO_DECIPHER
        (00 2A 80 86, padding indicator 00 before the cryptogram). The result is
        the response data (da3Zaro_GetResponseData). The card refuses with 6982
        while reference 08 is not verified and 6985 without an environment. */
    int32_t da3Zaro_PerformSecurityOperation(da3ZaroCard card, int32_t operation, const uint8_t* data, uint32_t length);

    /** The data of the card's last answer. *length holds the area's size on
        entry and the data's length on return (also with
        DA3ZARO_E_BUFFER_TOO_SMALL, which copies nothing). When the last command
        got no answer from the card, its failure code is returned. */
    int32_t da3Zaro_GetResponseData(da3ZaroCard card, uint8_t* data, uint32_t* length);

    /** The card's last status word (SW1 * 256 + SW2), also after a command that
        failed with DA3ZARO_E_CARD_STATUS. When the last command got no answer
        from the card, its failure code is returned (DA3ZARO_E_GENERAL when no
        command was sent yet). */
    int32_t da3Zaro_GetResponseStatus(da3ZaroCard card, uint16_t* statusWord);

    /** Number of fingers enrolled on the card (00 CA 01 08 00). */
    int32_t da3Zaro_GetFingerCount(da3ZaroCard card, int32_t* count);

    /** Has the card match the template that the card's reader captured last
        against its enrolled fingers (VERIFY 00 20 00 08 with 7F2E { 81 template }).
        0 on a match; DA3ZARO_E_CARD_STATUS with 63Cx (no match, x tries left),
        6983 (blocked) or 6A88 (no finger enrolled); DA3ZARO_E_GENERAL when the
        reader holds no captured template. */
    int32_t da3Zaro_VerifyFingerprintSecure(da3ZaroCard card, int32_t finger);

    /** The finger matched by the last da3Zaro_VerifyFingerprintSecure on this card;
        DA3ZARO_E_GENERAL when that verification did not match. */
    int32_t da3Zaro_GetMatchedFingerPosition(da3ZaroCard card, int32_t* position);

    /* ---- raw commands ----------------------------------------------------- */

    /** A command object from its bytes: the 4-byte header, then P3 or Lc, data
        and Le as ISO/IEC 7816-3 sends them (at least 4, at most 261 bytes). */
    int32_t da3ZaroCAPDU_FromBuffer(const uint8_t* buffer, uint32_t length, da3ZaroCAPDU* command);

    /** Frees a command object. */
    int32_t da3ZaroCAPDU_Dispose(da3ZaroCAPDU command);

    /** Sends the command to the card. *response is the card's answer, owned by
        the kit and valid until the card's next command or disconnection. Any
        status word, 9000 or not, gives 0. */
    int32_t da3Zaro_TransmitAPDU(da3ZaroCard card, da3ZaroCAPDU command, da3ZaroRAPDU* response);

    int32_t da3ZaroRAPDU_GetSW1(da3ZaroRAPDU response, uint8_t* sw1);
    int32_t da3ZaroRAPDU_GetSW2(da3ZaroRAPDU response, uint8_t* sw2);

    /** The response's data: *data points into the response object (valid as
        long as it is), *length is its byte count. */
    int32_t da3ZaroRAPDU_GetData(da3ZaroRAPDU response, const uint8_t** data, uint32_t* length);

#ifdef __cplusplus
}
#endif
