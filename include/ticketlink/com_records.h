/* The legacy fixed-size records that older hosts read and write through
 * ComGetRecord and ComChangeRecord: a user, a workflow (also the layout of
 * ticket type 8), a job and a printer. Each named field is one value of the
 * record's ticket, under the key its name spells ("iUserLocked" is
 * "User/Locked"); i fields are TICKET_VT_INT, d fields TICKET_VT_DOUBLE and
 * c fields NUL-terminated host text (TICKET_VT_STRING).
 *
 * A read fills every named field: 0, 0.0 or "" for a key the ticket lacks,
 * and a text longer than its field is cut to the field's size - 1 bytes and
 * a NUL. A write sends every named field not marked read only; a text is
 * taken up to its NUL, or up to the end of its field when it has none.
 * Reserved bytes are neither read nor written by the library.
 * Little-endian; plain C, shared by hosts and the library. */
#ifndef TICKETLINK_COM_RECORDS_H
#define TICKETLINK_COM_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "ticket_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Record types: the ticket type each record is kept in. */
enum {
  /* The number is also the ticket type, so it decides both where the values are kept and which
     size a read or write accepts. For this one that is 544 bytes; another size is answered with
     COM_ERROR_RECORD_SIZE. */
  COM_RECORD_USER = 1,     /* sUserRecord */
  /* Needs a size of 10512. Reads of this type fill the two connected counts, which sets it apart
     from type 8 although the layout is shared. */
  COM_RECORD_WORKFLOW = 2, /* sWorkflowRecord */
  /* Needs a size of 12040, and it is the one record with input that matters to a read: the two
     array capacities and pointers must be set before the call, so an uninitialised buffer must not
     be passed. */
  COM_RECORD_JOB = 3,      /* sJobRecord */
  /* Needs a size of 3168. The numbers follow the ticket types and so have gaps: 4, 5 and 6 name no
     record here, and an unknown type is answered with COM_ERROR_RECORD_TYPE. */
  COM_RECORD_PRINTER = 7,  /* sPrinterRecord */
  /* Takes the same 10512 bytes as type 2, so one buffer can serve both. A zero in the connected
     counts says nothing about connections for this type, since a read does not count them. */
  COM_RECORD_WORKFLOW8 = 8 /* sWorkflowRecord; a read leaves both counts 0 */
};

/* Record operations. ComGetRecord: count (*size 4; data receives the number
 * of records as a uint32_t), list (data receives up to *size / 4 ids as
 * uint32_t; *size becomes the bytes used) and read (*size the record's size;
 * data receives the record of that id). ComChangeRecord: create (a new
 * ticket, the next free one for id 0, gets the record in data), write (the
 * ticket of that id gets it) and delete (size is not read). */
enum {
  /* The size is that of the uint32_t result, not of the record: *size must be 4 for each record
     type, and 544 for a user count would give COM_ERROR_RECORD_SIZE. */
  COM_RECORD_OP_COUNT = 0,
  /* The capacity is rounded down to whole ids: with *size 10 there is room for 10 / 4 = 2 ids, and
     if the type has two or more, *size comes back as 8. A host that keeps the variable for another
     list must put the full capacity back first, or the second list is limited to what the first
     one used. Tickets can come and go between a count and a list, so the returned *size is what
     tells how many ids are valid. */
  COM_RECORD_OP_LIST = 1,
  /* The index argument is a record id as given by the list operation, not a position from 0 to
     count - 1. With ids 4 and 9, the second record is read with index 9. */
  COM_RECORD_OP_READ = 3,
  /* The change operations start at 10 and share no number with the ComGetRecord ones, so a value
     passed to the wrong function does not match another operation there. Hosts pass these as plain
     uint32_t values, so renumbering would break programs already built. */
  COM_RECORD_OP_CREATE = 10,
  /* There is no way to send a single field: each writable field of the record goes out. To change
     one value, read the record first, alter the field and write the whole record back; a zeroed
     buffer with one field set would send 0, 0.0 and empty texts for the others. */
  COM_RECORD_OP_WRITE = 11,
  /* Works from the connection, type and id alone, so it needs no filled record. A failure has its
     own code, COM_ERROR_RECORD_DELETE. */
  COM_RECORD_OP_DELETE = 12
};

/* One entry of a job record's color array. */
typedef struct sJobColorEntry {
  /* Holds up to 427 bytes of text and the NUL after a read; a longer color name arrives cut. */
  char cName[428]; /* an "Input/Colors" value */
  /* Rounds the entry up to 432 bytes, the distance between neighbouring elements of pColors. An
     array for 8 colors therefore takes 8 * 432 = 3456 bytes. */
  uint8_t reserved[4];
} sJobColorEntry;

/* One entry of a job record's subfile array. */
typedef struct sJobSubfileEntry {
  /* Comes before the text here, while in sJobColorEntry the reserved bytes come after it. A
     pointer to an entry is therefore not a pointer to its file name; cFileName must be named. */
  uint8_t reserved[4];
  /* Holds up to 259 bytes and the NUL. The entry is 4 + 260 = 264 bytes, so an array for 8
     subfiles takes 2112 bytes. */
  char cFileName[260]; /* an "Input/Subfile/FileName" value */
} sJobSubfileEntry;

/* A user (ticket type 1). */
typedef struct sUserRecord {
  /* Keeps its place so that the named fields stay at their fixed offsets. The library leaves these
     bytes as the host had them, so after a read they may still hold old buffer contents; comparing
     two records with memcmp can report a difference where all values agree. */
  uint8_t reserved0[4];
  /* Not marked read only, so a write sends it along with the rest. A host that copies one user's
     record over another has to set this field as well as the index argument. In sJobRecord the
     field of the same name is read only. */
  int32_t iGeneralID;
  int32_t iUserID;
  int32_t iUserGroup;
  int32_t iUserAccessLevel;
  int32_t iUserLocked;
  /* The limit counts bytes, not characters. After ComCreateUTF8 the text is UTF-8, so a name made
     of 2-byte characters has room for 63 of them in the 127 bytes before the NUL. On a write, all
     128 bytes may be text, because the end of the field also ends the text. */
  char cUserName[128];
  /* Reading a description of 300 bytes yields the first 259. Writing that record back sends the
     shortened text, so a host that must keep long texts should not do a read and write round trip
     on them through this record. The same holds for the other writable texts in these records. */
  char cUserDescription[260];
  /* Filled by a read but left out of a write, so a changed value here has no effect on the ticket. */
  int32_t iUserInstance; /* read only */
  /* Sent by each write like the other writable fields, so an empty field here goes out as an empty
     text. A host that changes something else about the user must make sure that this field holds
     the intended value too. */
  char cUserPassword[128];
} sUserRecord;

/* A workflow (ticket type 2, and type 8 with the same fields). */
typedef struct sWorkflowRecord {
  uint8_t reserved0[4];
  /* Computed by counting the values under the key, not copied from a value of the ticket. The ids
     that were counted have no place in this record. */
  uint32_t iConnectedUserCount; /* read only: number of "Workflow/ConnectedUser/ID" values */
  uint8_t reserved1[8];
  /* Counted in the same way as the users and left at 0 for type 8. It may be greater than 1
     although only one printer id follows. */
  uint32_t iConnectedPrinterCount; /* read only: number of "Workflow/ConnectedPrinter/ID" values */
  /* Room for a single id, whatever iConnectedPrinterCount says, so a host cannot list several
     connected printers from this record. */
  int32_t iWorkflowConnectedPrinterID; /* read only */
  uint8_t reserved2[4];
  int32_t iWorkflowUserID;
  int32_t iWorkflowServerID;
  /* Writable here, as in sUserRecord, and therefore sent back by a read and write round trip. It
     lies at offset 36, not at 4 as in the user record, so code cannot fetch the id of a record
     without knowing its type. */
  int32_t iGeneralID;
  int32_t iWorkflowGroupID;
  /* Left out of a write, unlike the group id just before it; a workflow's type cannot be changed
     through this record. */
  int32_t iWorkflowType; /* read only */
  /* Starts a run of four texts of 128, 258, 128 and 130 bytes with no gaps between them. A text
     without a NUL is ended by its field size, so host code must not hand these fields to functions
     such as strlen unless it knows that a NUL is there. */
  char cWorkflowName[128];
  char cWorkflowDescription[258];
  char cWorkflowCreationDate[128];
  char cWorkflowCreator[130];
  /* This field and the next three appear in sJobRecord under the same names and in the same order,
     but at offset 4 there and 692 here. Values must be copied between the two by field name. */
  int32_t iWorkflowCalculateSize;
  int32_t iWorkflowUseCropBox;
  int32_t iWorkflowUseInRIPSeparations;
  int32_t iWorkflowOverprintPreview;
  uint8_t reserved3[4];
  int32_t iWorkflowTiffITPriority;
  int32_t iWorkflowOnebitTimeout;
  int32_t iWorkflowOnebitFilecount;
  int32_t iWorkflowOnebitSeparatePath;
  /* a read stores "Workflow/Onebit/ColorInFile"; a write sends the value as
   * "Workflow/Onebit/Detection" too */
  int32_t iWorkflowOnebitColorInFile;
  int32_t iWorkflowOnebitScanForward;
  /* Holds up to 259 bytes and the NUL after a read. The 260 bytes are a multiple of 4, so the
     integer after it needs no padding. */
  char cWorkflowOnebitMask[260];
  int32_t iWorkflowRemoteJobsPresetMode;
  int32_t iWorkflowJobDetectionType;
  int32_t iWorkflowScanInterval;
  int32_t iWorkflowJobDetectionSpecials;
  char cWorkflowHotFolder[260];
  int32_t iWorkflowTiffITIgnoreChar;
  int32_t iWorkflowScitexIgnoreChar;
  int32_t iWorkflowTiffITFinalPage;
  int32_t iWorkflowScitexFinalPage;
  int32_t iWorkflowPAPSpoolerActive;
  /* Begins a group that sJobRecord repeats up to iEditQualityMode with almost the same layout; the
     destination profile is where the two differ. */
  int32_t iCMMActive;
  uint8_t reserved4[8];
  int32_t iCMMSolidBlack;
  int32_t iCMMBlackPointCompensation;
  int32_t iCMMSolidBlackLimit;
  /* The four reference profiles are 264 bytes each, so up to 263 bytes of path or name survive a
     read. The visual correction and plate compensation texts further on have 260, so a text copied
     between the two kinds may be cut. */
  char cCMMReferenceProfileCMYK[264];
  int32_t iCMMRenderIntentCMYK;
  int32_t iCMMUseEmbeddedProfileSource;
  char cCMMReferenceProfileRGB[264];
  int32_t iCMMRenderIntentRGB;
  uint8_t reserved5[4];
  char cCMMReferenceProfileGray[264];
  int32_t iCMMRenderIntentGray;
  uint8_t reserved6[4];
  char cCMMReferenceProfileCLR6[264];
  int32_t iCMMRenderIntentCLR6;
  uint8_t reserved7[4];
  /* Four bytes shorter than the job record's field of the same name: 260 here against 264 there. A
     text of 261 bytes survives a job read whole but is cut to 259 by a workflow read, and copying
     264 bytes from a job would run over iCMMDestinationColorspace. */
  char cCMMDestinationProfile[260];
  /* Has no counterpart in sJobRecord, whose longer cCMMDestinationProfile covers the matching four
     bytes. */
  int32_t iCMMDestinationColorspace;
  int32_t iCMMDestinationRenderintent;
  int32_t iCMMUseEmbeddedProfileDestination;
  int32_t iCMMUseVisualCorrection;
  char cCMMVisualCorrection[260];
  int32_t iCMMUsePlateCompensation;
  char cCMMPlateCompensation[260];
  int32_t iEditQualityMode;
  uint8_t reserved8[4];
  int32_t iWorkflowPrintSeparations;
  int32_t iWorkflowSeparationsBlack;
  uint8_t reserved9[4];
  int32_t iEditMirror;
  int32_t iEditInvert;
  int32_t iEditScaleMode;
  /* Fills the gap before the first of the scale doubles, which need an offset that is a multiple
     of 8. Naming the bytes keeps the layout from depending on padding that the compiler adds
     unseen. */
  uint8_t reserved10[4];
  double dEditScaleFactorX;
  double dEditScaleFactorY;
  double dEditScaleWidth;
  double dEditScaleHeight;
  int32_t iEditRotationMode;
  int32_t iEditAlignment;
  int32_t iEditAdditionalOffsets;
  uint8_t reserved11[4];
  double dEditHorizontalOffset;
  double dEditVerticalOffset;
  /* The paper format, its size and its four margins are carried by the workflow record alone; the
     job record has 56 reserved bytes at the matching place. */
  int32_t iEditPaperFormatID;
  uint8_t reserved12[4];
  double dEditPaperWidth;
  double dEditPaperHeight;
  double dEditPaperLeftMargin;
  double dEditPaperTopMargin;
  double dEditPaperRightMargin;
  double dEditPaperBottomMargin;
  int32_t iEditCropMarkType;
  uint8_t reserved13[4];
  double dEditCropMarkWidth;
  double dEditCropMarkLength;
  uint8_t reserved14[8];
  int32_t iFooterUseFooter;
  int32_t iFooterUseCMM;
  int32_t iFooterControlstripMode;
  int32_t iFooterControlstripCMM;
  char cFooterControlstripFile[260];
  int32_t iFooterPosition;
  char cFooterUserDefComment[258];
  char cFooterPSDAssessment[258];
  int32_t iOutputCopyCount;
  int32_t iOutputActivateCopyCount;
  int32_t iOutputSortCopies;
  uint8_t reserved15[8];
  int32_t iNestingFillMode;
  int32_t iNestingTimerMode;
  double dNestingLineLevel;
  double dNestingAreaLevel;
  int32_t iNestingTimeout;
  int32_t iNestingPositioningMethod;
  int32_t iNestingAllowRotation;
  /* Not available from a job record, which has reserved bytes here, though it repeats the nesting
     fields around it. */
  int32_t iNestingFooterForAll;
  uint8_t reserved16[8];
  double dNestingGapHorizontal;
  double dNestingGapVertical;
  uint8_t reserved17[56];
  int32_t iNestingContactMode;
  int32_t iNestingContactScalingMode;
  /* By far the largest reserved area of this record, and sJobRecord has one of the same length
     after its own contact fields. The library does not touch it, so a host cannot learn anything
     from its contents after a read. */
  uint8_t reserved18[1068];
  int32_t iOutputPrnPrinterClass;
  uint8_t reserved19[520];
  int32_t iOutputPrnCuttingMode;
  uint8_t reserved20[4];
  int32_t iOutputPrnMediaSizeID;
  int32_t iOutputPrnSpecificMediaSource;
  uint8_t reserved21[256];
  /* The media size and margins are writable in this record but read only in sJobRecord, so they
     are changed on the workflow and merely seen on the job. */
  double dOutputPrnMediaSizeWidth;
  double dOutputPrnMediaSizeHeight;
  double dOutputPrnMediaMarginLeft;
  double dOutputPrnMediaMarginTop;
  double dOutputPrnMediaMarginRight;
  double dOutputPrnMediaMarginBottom;
  char cCMMPaperProfile[258];
  char cOutputPrnLinearizationBPLPath[516];
  /* Keeps up to 1569 bytes of text on a read. Writable here, while the job record's field of the
     same size is read only. */
  char cOutputPrnMediaName[1570];
  int32_t iWorkflowInputState;
  int32_t iWorkflowOutputState;
  int32_t iWorkflowVerifyActive;
  int32_t iWorkflowVerifyMeasurementWorkflow;
  int32_t iWorkflowVerifyDeltaEMode;
  char cRemoteMeasurementFormat[128];
  int32_t iWorkflowVerifyLabReference;
  uint8_t reserved22[260];
  char cWorkflowSpotColorTable[260];
  int32_t iWorkflowSpotColorSortMode;
  int32_t iWorkflowReplaceSpotAction;
  int32_t iWorkflowRemoteActive;
  char cWorkflowRemoteOutFolder[260];
  int32_t iWorkflowRemoteCompressionType;
  uint8_t reserved23[4];
  /* Shorter than the job's field of that name, 904 bytes against 936: a text of 920 bytes is whole
     in a job read and cut to 903 here. */
  char cOutputQualityName[904];
  double dOutputInputRipResolutionX;
  double dOutputInputRipResolutionY;
  uint8_t reserved24[16];
  int32_t iOutputPrnSpecificPrintDirection;
  uint8_t reserved25[4];
  double dOutputPrnMediaSpecFeedAdjust;
  double dOutputPrnMediaPaperLengthTarget;
  int32_t iOutputPrnSpecificInkType;
  /* Names the four bytes that would otherwise be tail padding. The record contains doubles, so its
     size must be a multiple of 8: the last field ends at 10508 and the record at 10512. */
  uint8_t reserved26[4];
} sWorkflowRecord;

/* A job (ticket type 3). Before a read fills it, the read takes
 * iInputColorCount and iInputFileCount as the capacities of the caller's
 * arrays: up to that many "Input/Colors" values go into pColors and
 * "Input/Subfile/FileName" values into pSubfiles, in index order (none for a
 * capacity of 0 or less or a NULL array). The counts are then overwritten
 * with the ticket's "Input/ColorCount" and "Input/FileCount". */
typedef struct sJobRecord {
  /* Not used as a version or size field: the library identifies the layout by the record type and
     the *size argument instead. */
  uint8_t reserved0[4];
  int32_t iWorkflowCalculateSize;
  int32_t iWorkflowUseCropBox;
  int32_t iWorkflowUseInRIPSeparations;
  int32_t iWorkflowOverprintPreview;
  /* Places iInputColorCount at 20 + 588 = 608. These bytes come back as the host left them. */
  uint8_t reserved1[588];
  /* read only; in: capacity of pColors, out: "Input/ColorCount" */
  int32_t iInputColorCount;
  uint8_t reserved2[4];
  /* Must have room for as many 432-byte entries as iInputColorCount says before the call.
     Afterwards that count is the ticket's own figure and may be larger: with a capacity of 8 and a
     ticket count of 12, at most pColors[0] to pColors[7] were filled. A host must remember its
     capacity and stay within it, and must set the count again before reusing the record, or the
     next read would take 12 as the capacity. */
  sJobColorEntry* pColors; /* in: the caller's array, or NULL */
  /* read only; in: capacity of pSubfiles, out: "Input/FileCount" */
  int32_t iInputFileCount;
  uint8_t reserved3[4];
  /* Follows the same rule as pColors with 264-byte entries. The array stays the host's: it
     supplies the memory and the library fills it. To learn the count first, read once with a
     capacity of 0 or a NULL array, then allocate, set pointer and capacity, and read again; the
     job may have changed in between, so the second capacity still limits the result. */
  sJobSubfileEntry* pSubfiles;       /* in: the caller's array, or NULL */
  /* The nesting fields show the job's values but are left out of a write; in sWorkflowRecord the
     same names are writable. */
  int32_t iNestingFillMode;          /* read only */
  int32_t iNestingTimerMode;         /* read only */
  double dNestingLineLevel;          /* read only */
  double dNestingAreaLevel;          /* read only */
  int32_t iNestingTimeout;           /* read only */
  int32_t iNestingPositioningMethod; /* read only */
  int32_t iNestingAllowRotation;     /* read only */
  uint8_t reserved4[12];
  double dNestingGapHorizontal; /* read only */
  double dNestingGapVertical;   /* read only */
  uint8_t reserved5[56];
  int32_t iNestingContactMode;        /* read only */
  int32_t iNestingContactScalingMode; /* read only */
  uint8_t reserved6[1068];
  int32_t iJobIdentificationUserID;     /* read only */
  int32_t iJobIdentificationWorkflowID; /* read only */
  /* Read only here although it is writable in the user and workflow records, so a job record
     copied from one job to another does not carry the id along. */
  int32_t iGeneralID;                   /* read only */
  uint8_t reserved7[144];
  int32_t iInputFileType;           /* read only */
  int32_t iInputSubType;            /* read only */
  int32_t iInputPhotometric;        /* read only */
  int32_t iInputSeparationMode;     /* read only */
  /* The file name, title, author and creator each keep up to 257 bytes and a NUL. They describe
     the input and are not sent by a write. */
  char cInputFilename[258];         /* read only */
  char cInputTitle[258];            /* read only */
  char cInputAuthor[258];           /* read only */
  char cInputCreator[258];          /* read only */
  char cInputCreationDate[128];     /* read only */
  char cInputCreationTime[136];     /* read only */
  char cOutputPreviewFilename[520]; /* read only */
  double dInputInputWidthMM;        /* read only */
  double dInputInputHeightMM;       /* read only */
  double dInputInputResolutionX;    /* read only */
  double dInputInputResolutionY;    /* read only */
  /* A signed 32-bit integer, so it cannot show a value above 2147483647. */
  int32_t iInputFileSize;           /* read only */
  int32_t iOutputPrnPageCount;      /* read only */
  /* From here to cOutputQualityName and the print direction the job's settings are writable again,
     after the long read-only stretch that describes the input. */
  int32_t iCMMActive;
  uint8_t reserved8[8];
  int32_t iCMMSolidBlack;
  int32_t iCMMBlackPointCompensation;
  int32_t iCMMSolidBlackLimit;
  char cCMMReferenceProfileCMYK[264];
  int32_t iCMMRenderIntentCMYK;
  int32_t iCMMUseEmbeddedProfileSource;
  char cCMMReferenceProfileRGB[264];
  int32_t iCMMRenderIntentRGB;
  uint8_t reserved9[4];
  char cCMMReferenceProfileGray[264];
  int32_t iCMMRenderIntentGray;
  uint8_t reserved10[4];
  char cCMMReferenceProfileCLR6[264];
  int32_t iCMMRenderIntentCLR6;
  uint8_t reserved11[4];
  /* The extra four bytes compared with the workflow record take the place of its
     iCMMDestinationColorspace, which a job record does not offer. A text of 260 to 263 bytes fits
     here but not there. */
  char cCMMDestinationProfile[264];
  int32_t iCMMDestinationRenderintent;
  int32_t iCMMUseEmbeddedProfileDestination;
  int32_t iCMMUseVisualCorrection;
  char cCMMVisualCorrection[260];
  int32_t iCMMUsePlateCompensation;
  char cCMMPlateCompensation[260];
  int32_t iEditQualityMode;
  uint8_t reserved12[4];
  char cOutputQualityName[936];
  int32_t iOutputPrnSpecificPrintDirection;
  uint8_t reserved13[24];
  int32_t iWorkflowPrintSeparations;
  int32_t iWorkflowSeparationsBlack;
  uint8_t reserved14[4];
  int32_t iEditMirror;
  int32_t iEditInvert;
  int32_t iEditScaleMode;
  uint8_t reserved15[4];
  double dEditScaleFactorX;
  double dEditScaleFactorY;
  double dEditScaleWidth;
  double dEditScaleHeight;
  int32_t iEditRotationMode;
  int32_t iEditAlignment;
  int32_t iEditAdditionalOffsets;
  uint8_t reserved16[4];
  double dEditHorizontalOffset;
  double dEditVerticalOffset;
  /* Covers exactly the bytes of the workflow record's paper fields: two 4-byte members and six
     doubles make 8 + 48 = 56. */
  uint8_t reserved17[56];
  int32_t iEditCropMarkType;
  uint8_t reserved18[4];
  double dEditCropMarkWidth;
  double dEditCropMarkLength;
  uint8_t reserved19[8];
  int32_t iFooterUseFooter;
  int32_t iFooterUseCMM;
  int32_t iFooterControlstripMode;
  int32_t iFooterControlstripCMM;
  char cFooterControlstripFile[260];
  int32_t iFooterPosition;
  char cFooterUserDefComment[258];
  char cFooterPSDAssessment[258];
  int32_t iOutputCopyCount;
  int32_t iOutputActivateCopyCount;
  int32_t iOutputSortCopies;
  /* The first and last page exist for jobs only; the workflow record has eight reserved bytes
     after its own iOutputSortCopies. */
  int32_t iOutputBeginPage;
  int32_t iOutputEndPage;
  int32_t iWorkflowConnectedPrinterID; /* read only */
  uint8_t reserved20[4];
  int32_t iOutputPrnPrinterModel;              /* read only */
  /* Roomier than the same name in sPrinterRecord: a model name of 200 bytes is whole here and cut
     to 127 there. This copy is read only, while the printer's is writable. */
  char cOutputPrnPrinterModelName[258];        /* read only */
  char cOutputPrnInfoManufacturerPrnName[530]; /* read only */
  double dOutputPrnMediaSizeWidth;             /* read only */
  double dOutputPrnMediaSizeHeight;            /* read only */
  double dOutputPrnMediaMarginLeft;            /* read only */
  double dOutputPrnMediaMarginTop;             /* read only */
  double dOutputPrnMediaMarginRight;           /* read only */
  double dOutputPrnMediaMarginBottom;          /* read only */
  /* This and the next text are writable although the media values on both sides of them are read
     only, so the marks have to be checked field by field in this part of the record. */
  char cCMMPaperProfile[258];
  char cOutputPrnLinearizationBPLPath[516];
  char cOutputPrnMediaName[1570];   /* read only */
  int32_t iJobIdentificationStatus; /* read only */
  uint8_t reserved21[12];
  char cWorkflowSpotColorTable[260];
  int32_t iWorkflowSpotColorSortMode;
  int32_t iWorkflowReplaceSpotAction;
  int32_t iWorkflowRemoteActive;
  char cWorkflowRemoteOutFolder[260];
  int32_t iWorkflowRemoteCompressionType;
  /* The two output texts and the values after them, down to the end of the record, are results for
     the host to read; a write does not send them. */
  char cOutputOutputFilePath[260];  /* read only */
  char cOutputOutputProfile[260];   /* read only */
  int32_t iProcessOutputColorspace; /* read only */
  uint8_t reserved22[8];
  int32_t iOutputFileCompression; /* read only */
  double dOutputResolutionX;      /* read only */
  double dOutputResolutionY;      /* read only */
} sJobRecord;

/* A printer (ticket type 7). */
typedef struct sPrinterRecord {
  /* Twelve bytes here, not four as in the other records, so the first named field of a printer
     lies at offset 12. */
  uint8_t reserved0[12];
  int32_t iOutputPrnPrinterClass;
  /* Cut to 127 bytes by a read. As the field is writable, writing back a record with a cut name
     replaces the longer name in the ticket. */
  char cOutputPrnPrinterModelName[128];
  char cOutputPrnInfoManufacturerPrnName[128];
  char cOutputPrnConfigDescription[258];
  char cPortName[130];
  /* This and the next two integers are signed and passed as they are; the record itself sets no
     range, so a port number from a ticket needs its own check before a host narrows it to 16 bits. */
  int32_t iPortType;
  int32_t iPortIpProtocol;
  int32_t iPortIpRawPort;
  char cPortIpLprName[128];
  /* The one read-only field of the printer record; each other named field is sent by a write. */
  int32_t iOutputPrnSpecificPrintQuality; /* read only */
  uint8_t reserved1[840];
  int32_t iOutputPrnPrinterOnlineState;
  int32_t iOutputPrnPrinterRipAndPrint;
  uint8_t reserved2[940];
  int32_t iOutputPrnSpecificPrintDirection;
  uint8_t reserved3[4];
  double dOutputPrnMediaSpecFeedAdjust;
  uint8_t reserved4[560];
} sPrinterRecord;

/* These checks stop the build when a compiler, a packing option or an edit moves a field. The size
   matters here because pColors is an array: a different entry size would shift each element after
   the first, with pColors[2] expected at 864 bytes. */
TL_STATIC_ASSERT(sizeof(sJobColorEntry) == 432, "sJobColorEntry");
TL_STATIC_ASSERT(offsetof(sJobColorEntry, cName) == 0, "sJobColorEntry.cName");
TL_STATIC_ASSERT(offsetof(sJobColorEntry, reserved) == 428, "sJobColorEntry.reserved");
/* Both members have a size that is a multiple of 4, so the entry has no hidden padding: 4 + 260 =
   264. */
TL_STATIC_ASSERT(sizeof(sJobSubfileEntry) == 264, "sJobSubfileEntry");
TL_STATIC_ASSERT(offsetof(sJobSubfileEntry, reserved) == 0, "sJobSubfileEntry.reserved");
TL_STATIC_ASSERT(offsetof(sJobSubfileEntry, cFileName) == 4, "sJobSubfileEntry.cFileName");

/* The size alone would not catch two swapped fields: exchanging iUserID and iUserGroup leaves 544
   bytes but moves each value to the other's place. That is why each offset is checked as well. */
TL_STATIC_ASSERT(sizeof(sUserRecord) == 544, "sUserRecord");
TL_STATIC_ASSERT(offsetof(sUserRecord, reserved0) == 0, "sUserRecord.reserved0");
TL_STATIC_ASSERT(offsetof(sUserRecord, iGeneralID) == 4, "sUserRecord.iGeneralID");
TL_STATIC_ASSERT(offsetof(sUserRecord, iUserID) == 8, "sUserRecord.iUserID");
TL_STATIC_ASSERT(offsetof(sUserRecord, iUserGroup) == 12, "sUserRecord.iUserGroup");
TL_STATIC_ASSERT(offsetof(sUserRecord, iUserAccessLevel) == 16, "sUserRecord.iUserAccessLevel");
TL_STATIC_ASSERT(offsetof(sUserRecord, iUserLocked) == 20, "sUserRecord.iUserLocked");
TL_STATIC_ASSERT(offsetof(sUserRecord, cUserName) == 24, "sUserRecord.cUserName");
TL_STATIC_ASSERT(offsetof(sUserRecord, cUserDescription) == 152, "sUserRecord.cUserDescription");
/* 152 + 260 = 412 is a multiple of 4, so the integer follows the text directly. Growing the
   description by one byte would move this field to 416 and push the password along with it. */
TL_STATIC_ASSERT(offsetof(sUserRecord, iUserInstance) == 412, "sUserRecord.iUserInstance");
TL_STATIC_ASSERT(offsetof(sUserRecord, cUserPassword) == 416, "sUserRecord.cUserPassword");

/* Hosts pass this number as *size, so it must not change even when a field is added. A new field
   has to come out of reserved bytes: an int32_t at 4336, for example, would shrink reserved18 from
   1068 to 1064 bytes and move its start to 4340, leaving 5404 and all later offsets alone. */
TL_STATIC_ASSERT(sizeof(sWorkflowRecord) == 10512, "sWorkflowRecord");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved0) == 0, "sWorkflowRecord.reserved0");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iConnectedUserCount) == 4,
                 "sWorkflowRecord.iConnectedUserCount");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved1) == 8, "sWorkflowRecord.reserved1");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iConnectedPrinterCount) == 16,
                 "sWorkflowRecord.iConnectedPrinterCount");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowConnectedPrinterID) == 20,
                 "sWorkflowRecord.iWorkflowConnectedPrinterID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved2) == 24, "sWorkflowRecord.reserved2");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowUserID) == 28,
                 "sWorkflowRecord.iWorkflowUserID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowServerID) == 32,
                 "sWorkflowRecord.iWorkflowServerID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iGeneralID) == 36, "sWorkflowRecord.iGeneralID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowGroupID) == 40,
                 "sWorkflowRecord.iWorkflowGroupID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowType) == 44, "sWorkflowRecord.iWorkflowType");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowName) == 48, "sWorkflowRecord.cWorkflowName");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowDescription) == 176,
                 "sWorkflowRecord.cWorkflowDescription");
/* 434 is not a multiple of 4, which is fine because char arrays need no alignment. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowCreationDate) == 434,
                 "sWorkflowRecord.cWorkflowCreationDate");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowCreator) == 562,
                 "sWorkflowRecord.cWorkflowCreator");
/* The four texts bring the offset back into line: 48 + 128 + 258 + 128 + 130 = 692, a multiple of
   4. Resizing one of them by 2 bytes would make the compiler insert padding here. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowCalculateSize) == 692,
                 "sWorkflowRecord.iWorkflowCalculateSize");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowUseCropBox) == 696,
                 "sWorkflowRecord.iWorkflowUseCropBox");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowUseInRIPSeparations) == 700,
                 "sWorkflowRecord.iWorkflowUseInRIPSeparations");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOverprintPreview) == 704,
                 "sWorkflowRecord.iWorkflowOverprintPreview");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved3) == 708, "sWorkflowRecord.reserved3");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowTiffITPriority) == 712,
                 "sWorkflowRecord.iWorkflowTiffITPriority");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOnebitTimeout) == 716,
                 "sWorkflowRecord.iWorkflowOnebitTimeout");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOnebitFilecount) == 720,
                 "sWorkflowRecord.iWorkflowOnebitFilecount");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOnebitSeparatePath) == 724,
                 "sWorkflowRecord.iWorkflowOnebitSeparatePath");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOnebitColorInFile) == 728,
                 "sWorkflowRecord.iWorkflowOnebitColorInFile");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOnebitScanForward) == 732,
                 "sWorkflowRecord.iWorkflowOnebitScanForward");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowOnebitMask) == 736,
                 "sWorkflowRecord.cWorkflowOnebitMask");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowRemoteJobsPresetMode) == 996,
                 "sWorkflowRecord.iWorkflowRemoteJobsPresetMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowJobDetectionType) == 1000,
                 "sWorkflowRecord.iWorkflowJobDetectionType");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowScanInterval) == 1004,
                 "sWorkflowRecord.iWorkflowScanInterval");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowJobDetectionSpecials) == 1008,
                 "sWorkflowRecord.iWorkflowJobDetectionSpecials");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowHotFolder) == 1012,
                 "sWorkflowRecord.cWorkflowHotFolder");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowTiffITIgnoreChar) == 1272,
                 "sWorkflowRecord.iWorkflowTiffITIgnoreChar");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowScitexIgnoreChar) == 1276,
                 "sWorkflowRecord.iWorkflowScitexIgnoreChar");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowTiffITFinalPage) == 1280,
                 "sWorkflowRecord.iWorkflowTiffITFinalPage");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowScitexFinalPage) == 1284,
                 "sWorkflowRecord.iWorkflowScitexFinalPage");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowPAPSpoolerActive) == 1288,
                 "sWorkflowRecord.iWorkflowPAPSpoolerActive");
/* From this offset up to iEditQualityMode, the shared fields lie 2572 bytes further on in
   sJobRecord: 1292 + 2572 = 3864 here, and 3204 + 2572 = 5776 at the end. An edit to one group
   should be compared with the other. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMActive) == 1292, "sWorkflowRecord.iCMMActive");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved4) == 1296, "sWorkflowRecord.reserved4");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMSolidBlack) == 1304,
                 "sWorkflowRecord.iCMMSolidBlack");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMBlackPointCompensation) == 1308,
                 "sWorkflowRecord.iCMMBlackPointCompensation");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMSolidBlackLimit) == 1312,
                 "sWorkflowRecord.iCMMSolidBlackLimit");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMReferenceProfileCMYK) == 1316,
                 "sWorkflowRecord.cCMMReferenceProfileCMYK");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMRenderIntentCMYK) == 1580,
                 "sWorkflowRecord.iCMMRenderIntentCMYK");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMUseEmbeddedProfileSource) == 1584,
                 "sWorkflowRecord.iCMMUseEmbeddedProfileSource");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMReferenceProfileRGB) == 1588,
                 "sWorkflowRecord.cCMMReferenceProfileRGB");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMRenderIntentRGB) == 1852,
                 "sWorkflowRecord.iCMMRenderIntentRGB");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved5) == 1856, "sWorkflowRecord.reserved5");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMReferenceProfileGray) == 1860,
                 "sWorkflowRecord.cCMMReferenceProfileGray");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMRenderIntentGray) == 2124,
                 "sWorkflowRecord.iCMMRenderIntentGray");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved6) == 2128, "sWorkflowRecord.reserved6");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMReferenceProfileCLR6) == 2132,
                 "sWorkflowRecord.cCMMReferenceProfileCLR6");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMRenderIntentCLR6) == 2396,
                 "sWorkflowRecord.iCMMRenderIntentCLR6");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved7) == 2400, "sWorkflowRecord.reserved7");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMDestinationProfile) == 2404,
                 "sWorkflowRecord.cCMMDestinationProfile");
/* 2404 + 260 = 2664. In the job record the matching offset, 2664 + 2572 = 5236, still lies inside
   the destination profile text, which ends at 5240. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMDestinationColorspace) == 2664,
                 "sWorkflowRecord.iCMMDestinationColorspace");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMDestinationRenderintent) == 2668,
                 "sWorkflowRecord.iCMMDestinationRenderintent");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMUseEmbeddedProfileDestination) == 2672,
                 "sWorkflowRecord.iCMMUseEmbeddedProfileDestination");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMUseVisualCorrection) == 2676,
                 "sWorkflowRecord.iCMMUseVisualCorrection");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMVisualCorrection) == 2680,
                 "sWorkflowRecord.cCMMVisualCorrection");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iCMMUsePlateCompensation) == 2940,
                 "sWorkflowRecord.iCMMUsePlateCompensation");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMPlateCompensation) == 2944,
                 "sWorkflowRecord.cCMMPlateCompensation");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditQualityMode) == 3204,
                 "sWorkflowRecord.iEditQualityMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved8) == 3208, "sWorkflowRecord.reserved8");
/* A second shared run begins here, 3536 bytes lower than in sJobRecord: 3212 + 3536 = 6748. It
   goes on to iOutputSortCopies, with the paper fields standing against reserved bytes of the job. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowPrintSeparations) == 3212,
                 "sWorkflowRecord.iWorkflowPrintSeparations");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowSeparationsBlack) == 3216,
                 "sWorkflowRecord.iWorkflowSeparationsBlack");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved9) == 3220, "sWorkflowRecord.reserved9");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditMirror) == 3224, "sWorkflowRecord.iEditMirror");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditInvert) == 3228, "sWorkflowRecord.iEditInvert");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditScaleMode) == 3232,
                 "sWorkflowRecord.iEditScaleMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved10) == 3236, "sWorkflowRecord.reserved10");
/* 3240 = 405 * 8, as a double needs; without the four reserved bytes before it, the compiler would
   add the same gap by itself. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditScaleFactorX) == 3240,
                 "sWorkflowRecord.dEditScaleFactorX");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditScaleFactorY) == 3248,
                 "sWorkflowRecord.dEditScaleFactorY");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditScaleWidth) == 3256,
                 "sWorkflowRecord.dEditScaleWidth");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditScaleHeight) == 3264,
                 "sWorkflowRecord.dEditScaleHeight");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditRotationMode) == 3272,
                 "sWorkflowRecord.iEditRotationMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditAlignment) == 3276,
                 "sWorkflowRecord.iEditAlignment");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditAdditionalOffsets) == 3280,
                 "sWorkflowRecord.iEditAdditionalOffsets");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved11) == 3284, "sWorkflowRecord.reserved11");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditHorizontalOffset) == 3288,
                 "sWorkflowRecord.dEditHorizontalOffset");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditVerticalOffset) == 3296,
                 "sWorkflowRecord.dEditVerticalOffset");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditPaperFormatID) == 3304,
                 "sWorkflowRecord.iEditPaperFormatID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved12) == 3308, "sWorkflowRecord.reserved12");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditPaperWidth) == 3312,
                 "sWorkflowRecord.dEditPaperWidth");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditPaperHeight) == 3320,
                 "sWorkflowRecord.dEditPaperHeight");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditPaperLeftMargin) == 3328,
                 "sWorkflowRecord.dEditPaperLeftMargin");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditPaperTopMargin) == 3336,
                 "sWorkflowRecord.dEditPaperTopMargin");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditPaperRightMargin) == 3344,
                 "sWorkflowRecord.dEditPaperRightMargin");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditPaperBottomMargin) == 3352,
                 "sWorkflowRecord.dEditPaperBottomMargin");
/* 3304 + 56 = 3360: the paper fields take as much room as the job's reserved17, which keeps the
   crop mark fields of both records 3536 bytes apart. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iEditCropMarkType) == 3360,
                 "sWorkflowRecord.iEditCropMarkType");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved13) == 3364, "sWorkflowRecord.reserved13");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditCropMarkWidth) == 3368,
                 "sWorkflowRecord.dEditCropMarkWidth");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dEditCropMarkLength) == 3376,
                 "sWorkflowRecord.dEditCropMarkLength");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved14) == 3384, "sWorkflowRecord.reserved14");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iFooterUseFooter) == 3392,
                 "sWorkflowRecord.iFooterUseFooter");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iFooterUseCMM) == 3396, "sWorkflowRecord.iFooterUseCMM");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iFooterControlstripMode) == 3400,
                 "sWorkflowRecord.iFooterControlstripMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iFooterControlstripCMM) == 3404,
                 "sWorkflowRecord.iFooterControlstripCMM");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cFooterControlstripFile) == 3408,
                 "sWorkflowRecord.cFooterControlstripFile");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iFooterPosition) == 3668,
                 "sWorkflowRecord.iFooterPosition");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cFooterUserDefComment) == 3672,
                 "sWorkflowRecord.cFooterUserDefComment");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cFooterPSDAssessment) == 3930,
                 "sWorkflowRecord.cFooterPSDAssessment");
/* The two 258-byte texts together take 516 bytes, so 3672 + 516 = 4188 is aligned again although
   the second text starts at 3930. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputCopyCount) == 4188,
                 "sWorkflowRecord.iOutputCopyCount");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputActivateCopyCount) == 4192,
                 "sWorkflowRecord.iOutputActivateCopyCount");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputSortCopies) == 4196,
                 "sWorkflowRecord.iOutputSortCopies");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved15) == 4200, "sWorkflowRecord.reserved15");
/* The nesting fields repeat those of the job record at a distance of 3568 bytes: 4208 - 640 here
   and 4332 - 764 at iNestingContactScalingMode. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingFillMode) == 4208,
                 "sWorkflowRecord.iNestingFillMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingTimerMode) == 4212,
                 "sWorkflowRecord.iNestingTimerMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dNestingLineLevel) == 4216,
                 "sWorkflowRecord.dNestingLineLevel");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dNestingAreaLevel) == 4224,
                 "sWorkflowRecord.dNestingAreaLevel");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingTimeout) == 4232,
                 "sWorkflowRecord.iNestingTimeout");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingPositioningMethod) == 4236,
                 "sWorkflowRecord.iNestingPositioningMethod");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingAllowRotation) == 4240,
                 "sWorkflowRecord.iNestingAllowRotation");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingFooterForAll) == 4244,
                 "sWorkflowRecord.iNestingFooterForAll");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved16) == 4248, "sWorkflowRecord.reserved16");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dNestingGapHorizontal) == 4256,
                 "sWorkflowRecord.dNestingGapHorizontal");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dNestingGapVertical) == 4264,
                 "sWorkflowRecord.dNestingGapVertical");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved17) == 4272, "sWorkflowRecord.reserved17");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingContactMode) == 4328,
                 "sWorkflowRecord.iNestingContactMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iNestingContactScalingMode) == 4332,
                 "sWorkflowRecord.iNestingContactScalingMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved18) == 4336, "sWorkflowRecord.reserved18");
/* 4336 + 1068 = 5404. In the job record the same sum gives 768 + 1068 = 1836, where a different
   field follows, so the shared layout ends here. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputPrnPrinterClass) == 5404,
                 "sWorkflowRecord.iOutputPrnPrinterClass");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved19) == 5408, "sWorkflowRecord.reserved19");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputPrnCuttingMode) == 5928,
                 "sWorkflowRecord.iOutputPrnCuttingMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved20) == 5932, "sWorkflowRecord.reserved20");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputPrnMediaSizeID) == 5936,
                 "sWorkflowRecord.iOutputPrnMediaSizeID");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputPrnSpecificMediaSource) == 5940,
                 "sWorkflowRecord.iOutputPrnSpecificMediaSource");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved21) == 5944, "sWorkflowRecord.reserved21");
/* The media block from here through cOutputPrnMediaName lies 2344 bytes lower than in sJobRecord:
   6200 + 2344 = 8544. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaSizeWidth) == 6200,
                 "sWorkflowRecord.dOutputPrnMediaSizeWidth");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaSizeHeight) == 6208,
                 "sWorkflowRecord.dOutputPrnMediaSizeHeight");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaMarginLeft) == 6216,
                 "sWorkflowRecord.dOutputPrnMediaMarginLeft");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaMarginTop) == 6224,
                 "sWorkflowRecord.dOutputPrnMediaMarginTop");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaMarginRight) == 6232,
                 "sWorkflowRecord.dOutputPrnMediaMarginRight");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaMarginBottom) == 6240,
                 "sWorkflowRecord.dOutputPrnMediaMarginBottom");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cCMMPaperProfile) == 6248,
                 "sWorkflowRecord.cCMMPaperProfile");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cOutputPrnLinearizationBPLPath) == 6506,
                 "sWorkflowRecord.cOutputPrnLinearizationBPLPath");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cOutputPrnMediaName) == 7022,
                 "sWorkflowRecord.cOutputPrnMediaName");
/* The three texts of 258, 516 and 1570 bytes add up to 2344, so 6248 + 2344 = 8592 is aligned.
   Their separate sizes leave a remainder of 2 for 258 and for 1570 when divided by 4, and the two
   remainders cancel out. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowInputState) == 8592,
                 "sWorkflowRecord.iWorkflowInputState");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowOutputState) == 8596,
                 "sWorkflowRecord.iWorkflowOutputState");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowVerifyActive) == 8600,
                 "sWorkflowRecord.iWorkflowVerifyActive");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowVerifyMeasurementWorkflow) == 8604,
                 "sWorkflowRecord.iWorkflowVerifyMeasurementWorkflow");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowVerifyDeltaEMode) == 8608,
                 "sWorkflowRecord.iWorkflowVerifyDeltaEMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cRemoteMeasurementFormat) == 8612,
                 "sWorkflowRecord.cRemoteMeasurementFormat");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowVerifyLabReference) == 8740,
                 "sWorkflowRecord.iWorkflowVerifyLabReference");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved22) == 8744, "sWorkflowRecord.reserved22");
/* The spot color and remote fields up to iWorkflowRemoteCompressionType repeat in sJobRecord 1948
   bytes further on: 9004 + 1948 = 10952. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowSpotColorTable) == 9004,
                 "sWorkflowRecord.cWorkflowSpotColorTable");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowSpotColorSortMode) == 9264,
                 "sWorkflowRecord.iWorkflowSpotColorSortMode");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowReplaceSpotAction) == 9268,
                 "sWorkflowRecord.iWorkflowReplaceSpotAction");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowRemoteActive) == 9272,
                 "sWorkflowRecord.iWorkflowRemoteActive");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cWorkflowRemoteOutFolder) == 9276,
                 "sWorkflowRecord.cWorkflowRemoteOutFolder");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iWorkflowRemoteCompressionType) == 9536,
                 "sWorkflowRecord.iWorkflowRemoteCompressionType");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved23) == 9540, "sWorkflowRecord.reserved23");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, cOutputQualityName) == 9544,
                 "sWorkflowRecord.cOutputQualityName");
/* 9544 + 904 = 10448, a multiple of 8, so the resolution doubles follow the long text without a
   gap. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputInputRipResolutionX) == 10448,
                 "sWorkflowRecord.dOutputInputRipResolutionX");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputInputRipResolutionY) == 10456,
                 "sWorkflowRecord.dOutputInputRipResolutionY");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved24) == 10464, "sWorkflowRecord.reserved24");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputPrnSpecificPrintDirection) == 10480,
                 "sWorkflowRecord.iOutputPrnSpecificPrintDirection");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved25) == 10484, "sWorkflowRecord.reserved25");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaSpecFeedAdjust) == 10488,
                 "sWorkflowRecord.dOutputPrnMediaSpecFeedAdjust");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, dOutputPrnMediaPaperLengthTarget) == 10496,
                 "sWorkflowRecord.dOutputPrnMediaPaperLengthTarget");
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, iOutputPrnSpecificInkType) == 10504,
                 "sWorkflowRecord.iOutputPrnSpecificInkType");
/* The trailing reserved bytes are checked too, which shows that the last four bytes of the 10512
   are named and not padding. */
TL_STATIC_ASSERT(offsetof(sWorkflowRecord, reserved26) == 10508, "sWorkflowRecord.reserved26");

/* The size covers the two pointers but not the arrays behind them; the *size of a job read stays
   12040 however many colors and subfiles are asked for. */
TL_STATIC_ASSERT(sizeof(sJobRecord) == 12040, "sJobRecord");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved0) == 0, "sJobRecord.reserved0");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowCalculateSize) == 4,
                 "sJobRecord.iWorkflowCalculateSize");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowUseCropBox) == 8, "sJobRecord.iWorkflowUseCropBox");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowUseInRIPSeparations) == 12,
                 "sJobRecord.iWorkflowUseInRIPSeparations");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowOverprintPreview) == 16,
                 "sJobRecord.iWorkflowOverprintPreview");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved1) == 20, "sJobRecord.reserved1");
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputColorCount) == 608, "sJobRecord.iInputColorCount");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved2) == 612, "sJobRecord.reserved2");
/* 612 + 4 = 616, a multiple of 8 as an 8-byte pointer needs. */
TL_STATIC_ASSERT(offsetof(sJobRecord, pColors) == 616, "sJobRecord.pColors");
/* 616 + 8 = 624 holds only where pointers are 8 bytes wide. A 32-bit build would put this field at
   620 and fail here instead of exchanging records with a different layout. */
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputFileCount) == 624, "sJobRecord.iInputFileCount");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved3) == 628, "sJobRecord.reserved3");
TL_STATIC_ASSERT(offsetof(sJobRecord, pSubfiles) == 632, "sJobRecord.pSubfiles");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingFillMode) == 640, "sJobRecord.iNestingFillMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingTimerMode) == 644, "sJobRecord.iNestingTimerMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, dNestingLineLevel) == 648, "sJobRecord.dNestingLineLevel");
TL_STATIC_ASSERT(offsetof(sJobRecord, dNestingAreaLevel) == 656, "sJobRecord.dNestingAreaLevel");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingTimeout) == 664, "sJobRecord.iNestingTimeout");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingPositioningMethod) == 668,
                 "sJobRecord.iNestingPositioningMethod");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingAllowRotation) == 672,
                 "sJobRecord.iNestingAllowRotation");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved4) == 676, "sJobRecord.reserved4");
/* 676 + 12 = 688: the twelve reserved bytes match the workflow's iNestingFooterForAll and the
   eight reserved bytes after it. */
TL_STATIC_ASSERT(offsetof(sJobRecord, dNestingGapHorizontal) == 688,
                 "sJobRecord.dNestingGapHorizontal");
TL_STATIC_ASSERT(offsetof(sJobRecord, dNestingGapVertical) == 696,
                 "sJobRecord.dNestingGapVertical");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved5) == 704, "sJobRecord.reserved5");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingContactMode) == 760,
                 "sJobRecord.iNestingContactMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, iNestingContactScalingMode) == 764,
                 "sJobRecord.iNestingContactScalingMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved6) == 768, "sJobRecord.reserved6");
TL_STATIC_ASSERT(offsetof(sJobRecord, iJobIdentificationUserID) == 1836,
                 "sJobRecord.iJobIdentificationUserID");
TL_STATIC_ASSERT(offsetof(sJobRecord, iJobIdentificationWorkflowID) == 1840,
                 "sJobRecord.iJobIdentificationWorkflowID");
TL_STATIC_ASSERT(offsetof(sJobRecord, iGeneralID) == 1844, "sJobRecord.iGeneralID");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved7) == 1848, "sJobRecord.reserved7");
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputFileType) == 1992, "sJobRecord.iInputFileType");
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputSubType) == 1996, "sJobRecord.iInputSubType");
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputPhotometric) == 2000, "sJobRecord.iInputPhotometric");
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputSeparationMode) == 2004,
                 "sJobRecord.iInputSeparationMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, cInputFilename) == 2008, "sJobRecord.cInputFilename");
TL_STATIC_ASSERT(offsetof(sJobRecord, cInputTitle) == 2266, "sJobRecord.cInputTitle");
TL_STATIC_ASSERT(offsetof(sJobRecord, cInputAuthor) == 2524, "sJobRecord.cInputAuthor");
TL_STATIC_ASSERT(offsetof(sJobRecord, cInputCreator) == 2782, "sJobRecord.cInputCreator");
TL_STATIC_ASSERT(offsetof(sJobRecord, cInputCreationDate) == 3040, "sJobRecord.cInputCreationDate");
TL_STATIC_ASSERT(offsetof(sJobRecord, cInputCreationTime) == 3168, "sJobRecord.cInputCreationTime");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputPreviewFilename) == 3304,
                 "sJobRecord.cOutputPreviewFilename");
/* The run of texts from 2008 on is 4 * 258 + 128 + 136 + 520 = 1816 bytes long, and 2008 + 1816 =
   3824 is a multiple of 8, so the first double needs no padding. */
TL_STATIC_ASSERT(offsetof(sJobRecord, dInputInputWidthMM) == 3824, "sJobRecord.dInputInputWidthMM");
TL_STATIC_ASSERT(offsetof(sJobRecord, dInputInputHeightMM) == 3832,
                 "sJobRecord.dInputInputHeightMM");
TL_STATIC_ASSERT(offsetof(sJobRecord, dInputInputResolutionX) == 3840,
                 "sJobRecord.dInputInputResolutionX");
TL_STATIC_ASSERT(offsetof(sJobRecord, dInputInputResolutionY) == 3848,
                 "sJobRecord.dInputInputResolutionY");
TL_STATIC_ASSERT(offsetof(sJobRecord, iInputFileSize) == 3856, "sJobRecord.iInputFileSize");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputPrnPageCount) == 3860,
                 "sJobRecord.iOutputPrnPageCount");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMActive) == 3864, "sJobRecord.iCMMActive");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved8) == 3868, "sJobRecord.reserved8");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMSolidBlack) == 3876, "sJobRecord.iCMMSolidBlack");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMBlackPointCompensation) == 3880,
                 "sJobRecord.iCMMBlackPointCompensation");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMSolidBlackLimit) == 3884,
                 "sJobRecord.iCMMSolidBlackLimit");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMReferenceProfileCMYK) == 3888,
                 "sJobRecord.cCMMReferenceProfileCMYK");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMRenderIntentCMYK) == 4152,
                 "sJobRecord.iCMMRenderIntentCMYK");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMUseEmbeddedProfileSource) == 4156,
                 "sJobRecord.iCMMUseEmbeddedProfileSource");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMReferenceProfileRGB) == 4160,
                 "sJobRecord.cCMMReferenceProfileRGB");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMRenderIntentRGB) == 4424,
                 "sJobRecord.iCMMRenderIntentRGB");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved9) == 4428, "sJobRecord.reserved9");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMReferenceProfileGray) == 4432,
                 "sJobRecord.cCMMReferenceProfileGray");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMRenderIntentGray) == 4696,
                 "sJobRecord.iCMMRenderIntentGray");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved10) == 4700, "sJobRecord.reserved10");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMReferenceProfileCLR6) == 4704,
                 "sJobRecord.cCMMReferenceProfileCLR6");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMRenderIntentCLR6) == 4968,
                 "sJobRecord.iCMMRenderIntentCLR6");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved11) == 4972, "sJobRecord.reserved11");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMDestinationProfile) == 4976,
                 "sJobRecord.cCMMDestinationProfile");
/* 4976 + 264 = 5240, the point at which this record falls back into step with the workflow's 2668
   + 2572. */
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMDestinationRenderintent) == 5240,
                 "sJobRecord.iCMMDestinationRenderintent");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMUseEmbeddedProfileDestination) == 5244,
                 "sJobRecord.iCMMUseEmbeddedProfileDestination");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMUseVisualCorrection) == 5248,
                 "sJobRecord.iCMMUseVisualCorrection");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMVisualCorrection) == 5252,
                 "sJobRecord.cCMMVisualCorrection");
TL_STATIC_ASSERT(offsetof(sJobRecord, iCMMUsePlateCompensation) == 5512,
                 "sJobRecord.iCMMUsePlateCompensation");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMPlateCompensation) == 5516,
                 "sJobRecord.cCMMPlateCompensation");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditQualityMode) == 5776, "sJobRecord.iEditQualityMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved12) == 5780, "sJobRecord.reserved12");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputQualityName) == 5784, "sJobRecord.cOutputQualityName");
/* 5784 + 936 = 6720. This text stands between the two runs shared with the workflow record, which
   is why their distances differ, 2572 before it and 3536 after it. */
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputPrnSpecificPrintDirection) == 6720,
                 "sJobRecord.iOutputPrnSpecificPrintDirection");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved13) == 6724, "sJobRecord.reserved13");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowPrintSeparations) == 6748,
                 "sJobRecord.iWorkflowPrintSeparations");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowSeparationsBlack) == 6752,
                 "sJobRecord.iWorkflowSeparationsBlack");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved14) == 6756, "sJobRecord.reserved14");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditMirror) == 6760, "sJobRecord.iEditMirror");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditInvert) == 6764, "sJobRecord.iEditInvert");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditScaleMode) == 6768, "sJobRecord.iEditScaleMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved15) == 6772, "sJobRecord.reserved15");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditScaleFactorX) == 6776, "sJobRecord.dEditScaleFactorX");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditScaleFactorY) == 6784, "sJobRecord.dEditScaleFactorY");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditScaleWidth) == 6792, "sJobRecord.dEditScaleWidth");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditScaleHeight) == 6800, "sJobRecord.dEditScaleHeight");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditRotationMode) == 6808, "sJobRecord.iEditRotationMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditAlignment) == 6812, "sJobRecord.iEditAlignment");
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditAdditionalOffsets) == 6816,
                 "sJobRecord.iEditAdditionalOffsets");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved16) == 6820, "sJobRecord.reserved16");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditHorizontalOffset) == 6824,
                 "sJobRecord.dEditHorizontalOffset");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditVerticalOffset) == 6832,
                 "sJobRecord.dEditVerticalOffset");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved17) == 6840, "sJobRecord.reserved17");
/* 6840 + 56 = 6896, back in step with the workflow's 3360 + 3536. */
TL_STATIC_ASSERT(offsetof(sJobRecord, iEditCropMarkType) == 6896, "sJobRecord.iEditCropMarkType");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved18) == 6900, "sJobRecord.reserved18");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditCropMarkWidth) == 6904, "sJobRecord.dEditCropMarkWidth");
TL_STATIC_ASSERT(offsetof(sJobRecord, dEditCropMarkLength) == 6912,
                 "sJobRecord.dEditCropMarkLength");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved19) == 6920, "sJobRecord.reserved19");
TL_STATIC_ASSERT(offsetof(sJobRecord, iFooterUseFooter) == 6928, "sJobRecord.iFooterUseFooter");
TL_STATIC_ASSERT(offsetof(sJobRecord, iFooterUseCMM) == 6932, "sJobRecord.iFooterUseCMM");
TL_STATIC_ASSERT(offsetof(sJobRecord, iFooterControlstripMode) == 6936,
                 "sJobRecord.iFooterControlstripMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, iFooterControlstripCMM) == 6940,
                 "sJobRecord.iFooterControlstripCMM");
TL_STATIC_ASSERT(offsetof(sJobRecord, cFooterControlstripFile) == 6944,
                 "sJobRecord.cFooterControlstripFile");
TL_STATIC_ASSERT(offsetof(sJobRecord, iFooterPosition) == 7204, "sJobRecord.iFooterPosition");
TL_STATIC_ASSERT(offsetof(sJobRecord, cFooterUserDefComment) == 7208,
                 "sJobRecord.cFooterUserDefComment");
TL_STATIC_ASSERT(offsetof(sJobRecord, cFooterPSDAssessment) == 7466,
                 "sJobRecord.cFooterPSDAssessment");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputCopyCount) == 7724, "sJobRecord.iOutputCopyCount");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputActivateCopyCount) == 7728,
                 "sJobRecord.iOutputActivateCopyCount");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputSortCopies) == 7732, "sJobRecord.iOutputSortCopies");
/* The shared run ends just before this field: 7736 - 3536 = 4200 is where the workflow record has
   reserved15. */
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputBeginPage) == 7736, "sJobRecord.iOutputBeginPage");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputEndPage) == 7740, "sJobRecord.iOutputEndPage");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowConnectedPrinterID) == 7744,
                 "sJobRecord.iWorkflowConnectedPrinterID");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved20) == 7748, "sJobRecord.reserved20");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputPrnPrinterModel) == 7752,
                 "sJobRecord.iOutputPrnPrinterModel");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputPrnPrinterModelName) == 7756,
                 "sJobRecord.cOutputPrnPrinterModelName");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputPrnInfoManufacturerPrnName) == 8014,
                 "sJobRecord.cOutputPrnInfoManufacturerPrnName");
/* 7756 + 258 + 530 = 8544, a multiple of 8. The two text sizes are not multiples of 4 themselves,
   so they can only be changed together. */
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputPrnMediaSizeWidth) == 8544,
                 "sJobRecord.dOutputPrnMediaSizeWidth");
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputPrnMediaSizeHeight) == 8552,
                 "sJobRecord.dOutputPrnMediaSizeHeight");
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputPrnMediaMarginLeft) == 8560,
                 "sJobRecord.dOutputPrnMediaMarginLeft");
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputPrnMediaMarginTop) == 8568,
                 "sJobRecord.dOutputPrnMediaMarginTop");
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputPrnMediaMarginRight) == 8576,
                 "sJobRecord.dOutputPrnMediaMarginRight");
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputPrnMediaMarginBottom) == 8584,
                 "sJobRecord.dOutputPrnMediaMarginBottom");
TL_STATIC_ASSERT(offsetof(sJobRecord, cCMMPaperProfile) == 8592, "sJobRecord.cCMMPaperProfile");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputPrnLinearizationBPLPath) == 8850,
                 "sJobRecord.cOutputPrnLinearizationBPLPath");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputPrnMediaName) == 9366,
                 "sJobRecord.cOutputPrnMediaName");
/* 9366 + 1570 = 10936. The media name starts at an offset that is not a multiple of 4 and ends at
   one that is. */
TL_STATIC_ASSERT(offsetof(sJobRecord, iJobIdentificationStatus) == 10936,
                 "sJobRecord.iJobIdentificationStatus");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved21) == 10940, "sJobRecord.reserved21");
TL_STATIC_ASSERT(offsetof(sJobRecord, cWorkflowSpotColorTable) == 10952,
                 "sJobRecord.cWorkflowSpotColorTable");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowSpotColorSortMode) == 11212,
                 "sJobRecord.iWorkflowSpotColorSortMode");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowReplaceSpotAction) == 11216,
                 "sJobRecord.iWorkflowReplaceSpotAction");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowRemoteActive) == 11220,
                 "sJobRecord.iWorkflowRemoteActive");
TL_STATIC_ASSERT(offsetof(sJobRecord, cWorkflowRemoteOutFolder) == 11224,
                 "sJobRecord.cWorkflowRemoteOutFolder");
TL_STATIC_ASSERT(offsetof(sJobRecord, iWorkflowRemoteCompressionType) == 11484,
                 "sJobRecord.iWorkflowRemoteCompressionType");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputOutputFilePath) == 11488,
                 "sJobRecord.cOutputOutputFilePath");
TL_STATIC_ASSERT(offsetof(sJobRecord, cOutputOutputProfile) == 11748,
                 "sJobRecord.cOutputOutputProfile");
TL_STATIC_ASSERT(offsetof(sJobRecord, iProcessOutputColorspace) == 12008,
                 "sJobRecord.iProcessOutputColorspace");
TL_STATIC_ASSERT(offsetof(sJobRecord, reserved22) == 12012, "sJobRecord.reserved22");
TL_STATIC_ASSERT(offsetof(sJobRecord, iOutputFileCompression) == 12020,
                 "sJobRecord.iOutputFileCompression");
/* 12020 + 4 = 12024 = 1503 * 8, so the integer before it also serves to align the two closing
   doubles. */
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputResolutionX) == 12024,
                 "sJobRecord.dOutputResolutionX");
/* The last double ends at 12032 + 8 = 12040, which is the whole size, so this record needs no
   reserved bytes at its end. */
TL_STATIC_ASSERT(offsetof(sJobRecord, dOutputResolutionY) == 12032,
                 "sJobRecord.dOutputResolutionY");

/* 3168 is a multiple of 8, as the one double in this record requires. */
TL_STATIC_ASSERT(sizeof(sPrinterRecord) == 3168, "sPrinterRecord");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, reserved0) == 0, "sPrinterRecord.reserved0");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iOutputPrnPrinterClass) == 12,
                 "sPrinterRecord.iOutputPrnPrinterClass");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, cOutputPrnPrinterModelName) == 16,
                 "sPrinterRecord.cOutputPrnPrinterModelName");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, cOutputPrnInfoManufacturerPrnName) == 144,
                 "sPrinterRecord.cOutputPrnInfoManufacturerPrnName");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, cOutputPrnConfigDescription) == 272,
                 "sPrinterRecord.cOutputPrnConfigDescription");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, cPortName) == 530, "sPrinterRecord.cPortName");
/* 272 + 258 + 130 = 660: the description and the port name are sized as a pair, so that the
   integers after them are aligned although cPortName starts at 530. */
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iPortType) == 660, "sPrinterRecord.iPortType");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iPortIpProtocol) == 664,
                 "sPrinterRecord.iPortIpProtocol");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iPortIpRawPort) == 668, "sPrinterRecord.iPortIpRawPort");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, cPortIpLprName) == 672, "sPrinterRecord.cPortIpLprName");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iOutputPrnSpecificPrintQuality) == 800,
                 "sPrinterRecord.iOutputPrnSpecificPrintQuality");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, reserved1) == 804, "sPrinterRecord.reserved1");
/* 804 + 840 = 1644. The reserved areas of this record take up most of it, so a wrong length in one
   of them would move the few fields behind it; these checks catch that at build time. */
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iOutputPrnPrinterOnlineState) == 1644,
                 "sPrinterRecord.iOutputPrnPrinterOnlineState");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iOutputPrnPrinterRipAndPrint) == 1648,
                 "sPrinterRecord.iOutputPrnPrinterRipAndPrint");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, reserved2) == 1652, "sPrinterRecord.reserved2");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, iOutputPrnSpecificPrintDirection) == 2592,
                 "sPrinterRecord.iOutputPrnSpecificPrintDirection");
TL_STATIC_ASSERT(offsetof(sPrinterRecord, reserved3) == 2596, "sPrinterRecord.reserved3");
/* 2592 + 4 + 4 = 2600 = 325 * 8. The four reserved bytes after the print direction give the double
   its alignment, as they do before the field of the same name in sWorkflowRecord. */
TL_STATIC_ASSERT(offsetof(sPrinterRecord, dOutputPrnMediaSpecFeedAdjust) == 2600,
                 "sPrinterRecord.dOutputPrnMediaSpecFeedAdjust");
/* 2608 + 560 = 3168, so the reserved tail reaches exactly to the end. A field added there must be
   taken out of these 560 bytes to keep the size that hosts pass. */
TL_STATIC_ASSERT(offsetof(sPrinterRecord, reserved4) == 2608, "sPrinterRecord.reserved4");

#ifdef __cplusplus
}
#endif
#endif
