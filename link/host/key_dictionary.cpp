/*
 * Holds the tables that link ticket keys, written as slash-separated paths, to the fields of the
 * job, workflow, user and printer records, and a second table that groups notification keys by
 * ticket type. The field rows are constants whose value type, offset and size the compiler takes
 * from the record structs. The KeyDictionary constructor loads both tables into containers kept
 * per type, and Get builds the one shared instance on its first call and hands it out as const.
 * FieldMap then answers for the records, and CollectNotificationKeys and NotificationTypes for the
 * notification keys; a type without rows gives an empty result, not an error.
 */
#include "link/host/key_dictionary.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "common/no_destructor.h"
#include "ticketlink/com_records.h"
#include "ticketlink/ticket_types.h"

namespace {

// The value type a record field of C type T is read and written as; other
// field types have no kind, so a row for one does not compile.
template <typename T>
struct FieldKind;
// Matches int32_t exactly, because choosing a specialization involves no conversions. If a record
// field is changed to uint32_t, int64_t or float, its TL_FIELD row stops compiling until that type
// gets a specialization of its own, so a field cannot silently be handled with the wrong width.
template <>
struct FieldKind<int32_t> {
  static constexpr int32_t kValueType = TICKET_VT_INT;
};
// The value type chosen here and the size that TL_FIELD takes with sizeof come from the same
// member declaration. Changing a member from int32_t to double therefore moves its row from
// TICKET_VT_INT with room 4 to TICKET_VT_DOUBLE with room 8, without an edit to the table.
template <>
struct FieldKind<double> {
  static constexpr int32_t kValueType = TICKET_VT_DOUBLE;
};
// Matches a char array of any length, since N is deduced from the member. decltype(record::field)
// keeps the array type, so a member declared as char[64] arrives here as char[64] and not as a
// char pointer, for which there is no specialization. The length is not part of the kind; it
// travels in the row's room, 64 in this example.
template <size_t N>
struct FieldKind<char[N]> {
  static constexpr int32_t kValueType = TICKET_VT_STRING;
};

// One line of a record table, before it is tied to a ticket type. The type is left out because the
// constructor supplies it for a whole table at once. The same key can therefore stand in several
// tables: "CMM/Active" has a row for the job record and one for the workflow record, each with the
// offset of the field in its own struct.
struct FieldRow {
  // A string literal. The mapping built from this row takes over the pointer and not the text, so
  // a key must live as long as the dictionary does; a literal lives until the process ends.
  const char* key;
  int32_t valueType;
  // Bytes from the start of the record to the field. It holds only for the struct that the row was
  // built from: a row of kJobFields applied to a workflow record would address whatever lies at
  // that distance there, and nothing at run time would notice.
  int32_t offset;
  // The full size of the member in bytes. For a char array this includes the place of the
  // terminating zero, so a char[32] member gives 32 and leaves 31 characters for a terminated
  // text.
  int32_t room;
  bool writeBack;
};

// These two names stand for the last argument of TL_FIELD. The choice belongs to the record and
// the key together and not to the key alone: "Nesting/FillMode" and "General/ID" are read-only in
// the job table but written back in the workflow table. Copying a row from one table to another
// therefore means checking its flag as well as its struct name.
constexpr bool kWriteBack = true;
constexpr bool kReadOnly = false;

// Offsets, rooms and value types come from the record layouts themselves.
#define TL_FIELD(record, field, key, writeBack)                \
  FieldRow {                                                   \
    key, FieldKind<decltype(record::field)>::kValueType,       \
        static_cast<int32_t>(offsetof(record, field)),         \
        static_cast<int32_t>(sizeof(record::field)), writeBack \
  }

// Rows for sJobRecord. FieldMap returns them in the order written here. The rows under "Input/"
// and "Nesting/" are read-only, and those under "CMM/", "Edit/" and "Footer/" are written back.
// "Workflow/" and "Output/" contain both kinds, for instance "Output/CopyCount" written back and
// "Output/ResolutionX" read-only, so a new row there needs its flag chosen for itself. A misspelt
// member name stops the build, but a misspelt key compiles like a correct one, so key texts need
// checking by eye.
constexpr FieldRow kJobFields[] = {
    TL_FIELD(sJobRecord, iWorkflowCalculateSize, "Workflow/CalculateSize", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowUseCropBox, "Workflow/UseCropBox", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowUseInRIPSeparations, "Workflow/UseInRIPSeparations", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowOverprintPreview, "Workflow/OverprintPreview", kWriteBack),
    TL_FIELD(sJobRecord, iInputColorCount, "Input/ColorCount", kReadOnly),
    TL_FIELD(sJobRecord, iInputFileCount, "Input/FileCount", kReadOnly),
    TL_FIELD(sJobRecord, iNestingFillMode, "Nesting/FillMode", kReadOnly),
    TL_FIELD(sJobRecord, iNestingTimerMode, "Nesting/TimerMode", kReadOnly),
    TL_FIELD(sJobRecord, dNestingLineLevel, "Nesting/LineLevel", kReadOnly),
    TL_FIELD(sJobRecord, dNestingAreaLevel, "Nesting/AreaLevel", kReadOnly),
    TL_FIELD(sJobRecord, iNestingTimeout, "Nesting/Timeout", kReadOnly),
    TL_FIELD(sJobRecord, iNestingPositioningMethod, "Nesting/PositioningMethod", kReadOnly),
    TL_FIELD(sJobRecord, iNestingAllowRotation, "Nesting/AllowRotation", kReadOnly),
    TL_FIELD(sJobRecord, dNestingGapHorizontal, "Nesting/GapHorizontal", kReadOnly),
    TL_FIELD(sJobRecord, dNestingGapVertical, "Nesting/GapVertical", kReadOnly),
    TL_FIELD(sJobRecord, iNestingContactMode, "Nesting/Contact/Mode", kReadOnly),
    TL_FIELD(sJobRecord, iNestingContactScalingMode, "Nesting/Contact/ScalingMode", kReadOnly),
    TL_FIELD(sJobRecord, iJobIdentificationUserID, "Job/Identification/UserID", kReadOnly),
    TL_FIELD(sJobRecord, iJobIdentificationWorkflowID, "Job/Identification/WorkflowID", kReadOnly),
    TL_FIELD(sJobRecord, iGeneralID, "General/ID", kReadOnly),
    TL_FIELD(sJobRecord, iInputFileType, "Input/FileType", kReadOnly),
    TL_FIELD(sJobRecord, iInputSubType, "Input/SubType", kReadOnly),
    TL_FIELD(sJobRecord, iInputPhotometric, "Input/Photometric", kReadOnly),
    TL_FIELD(sJobRecord, iInputSeparationMode, "Input/SeparationMode", kReadOnly),
    TL_FIELD(sJobRecord, cInputFilename, "Input/Filename", kReadOnly),
    TL_FIELD(sJobRecord, cInputTitle, "Input/Title", kReadOnly),
    TL_FIELD(sJobRecord, cInputAuthor, "Input/Author", kReadOnly),
    TL_FIELD(sJobRecord, cInputCreator, "Input/Creator", kReadOnly),
    TL_FIELD(sJobRecord, cInputCreationDate, "Input/CreationDate", kReadOnly),
    TL_FIELD(sJobRecord, cInputCreationTime, "Input/CreationTime", kReadOnly),
    TL_FIELD(sJobRecord, cOutputPreviewFilename, "Output/Preview/Filename", kReadOnly),
    TL_FIELD(sJobRecord, dInputInputWidthMM, "Input/InputWidthMM", kReadOnly),
    TL_FIELD(sJobRecord, dInputInputHeightMM, "Input/InputHeightMM", kReadOnly),
    TL_FIELD(sJobRecord, dInputInputResolutionX, "Input/InputResolutionX", kReadOnly),
    TL_FIELD(sJobRecord, dInputInputResolutionY, "Input/InputResolutionY", kReadOnly),
    TL_FIELD(sJobRecord, iInputFileSize, "Input/FileSize", kReadOnly),
    TL_FIELD(sJobRecord, iOutputPrnPageCount, "Output/Prn/PageCount", kReadOnly),
    TL_FIELD(sJobRecord, iCMMActive, "CMM/Active", kWriteBack),
    TL_FIELD(sJobRecord, iCMMSolidBlack, "CMM/SolidBlack", kWriteBack),
    TL_FIELD(sJobRecord, iCMMBlackPointCompensation, "CMM/BlackPointCompensation", kWriteBack),
    TL_FIELD(sJobRecord, iCMMSolidBlackLimit, "CMM/SolidBlackLimit", kWriteBack),
    TL_FIELD(sJobRecord, cCMMReferenceProfileCMYK, "CMM/ReferenceProfileCMYK", kWriteBack),
    TL_FIELD(sJobRecord, iCMMRenderIntentCMYK, "CMM/RenderIntentCMYK", kWriteBack),
    TL_FIELD(sJobRecord, iCMMUseEmbeddedProfileSource, "CMM/UseEmbeddedProfileSource", kWriteBack),
    TL_FIELD(sJobRecord, cCMMReferenceProfileRGB, "CMM/ReferenceProfileRGB", kWriteBack),
    TL_FIELD(sJobRecord, iCMMRenderIntentRGB, "CMM/RenderIntentRGB", kWriteBack),
    TL_FIELD(sJobRecord, cCMMReferenceProfileGray, "CMM/ReferenceProfileGray", kWriteBack),
    TL_FIELD(sJobRecord, iCMMRenderIntentGray, "CMM/RenderIntentGray", kWriteBack),
    TL_FIELD(sJobRecord, cCMMReferenceProfileCLR6, "CMM/ReferenceProfileCLR6", kWriteBack),
    TL_FIELD(sJobRecord, iCMMRenderIntentCLR6, "CMM/RenderIntentCLR6", kWriteBack),
    TL_FIELD(sJobRecord, cCMMDestinationProfile, "CMM/DestinationProfile", kWriteBack),
    TL_FIELD(sJobRecord, iCMMDestinationRenderintent, "CMM/DestinationRenderintent", kWriteBack),
    TL_FIELD(sJobRecord, iCMMUseEmbeddedProfileDestination, "CMM/UseEmbeddedProfileDestination",
             kWriteBack),
    TL_FIELD(sJobRecord, iCMMUseVisualCorrection, "CMM/UseVisualCorrection", kWriteBack),
    TL_FIELD(sJobRecord, cCMMVisualCorrection, "CMM/VisualCorrection", kWriteBack),
    TL_FIELD(sJobRecord, iCMMUsePlateCompensation, "CMM/UsePlateCompensation", kWriteBack),
    TL_FIELD(sJobRecord, cCMMPlateCompensation, "CMM/PlateCompensation", kWriteBack),
    TL_FIELD(sJobRecord, iEditQualityMode, "Edit/QualityMode", kWriteBack),
    TL_FIELD(sJobRecord, cOutputQualityName, "Output/Quality/Name", kWriteBack),
    TL_FIELD(sJobRecord, iOutputPrnSpecificPrintDirection, "Output/Prn/Specific/PrintDirection",
             kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowPrintSeparations, "Workflow/PrintSeparations", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowSeparationsBlack, "Workflow/SeparationsBlack", kWriteBack),
    TL_FIELD(sJobRecord, iEditMirror, "Edit/Mirror", kWriteBack),
    TL_FIELD(sJobRecord, iEditInvert, "Edit/Invert", kWriteBack),
    TL_FIELD(sJobRecord, iEditScaleMode, "Edit/ScaleMode", kWriteBack),
    TL_FIELD(sJobRecord, dEditScaleFactorX, "Edit/ScaleFactorX", kWriteBack),
    TL_FIELD(sJobRecord, dEditScaleFactorY, "Edit/ScaleFactorY", kWriteBack),
    TL_FIELD(sJobRecord, dEditScaleWidth, "Edit/ScaleWidth", kWriteBack),
    TL_FIELD(sJobRecord, dEditScaleHeight, "Edit/ScaleHeight", kWriteBack),
    TL_FIELD(sJobRecord, iEditRotationMode, "Edit/RotationMode", kWriteBack),
    TL_FIELD(sJobRecord, iEditAlignment, "Edit/Alignment", kWriteBack),
    TL_FIELD(sJobRecord, iEditAdditionalOffsets, "Edit/AdditionalOffsets", kWriteBack),
    TL_FIELD(sJobRecord, dEditHorizontalOffset, "Edit/HorizontalOffset", kWriteBack),
    TL_FIELD(sJobRecord, dEditVerticalOffset, "Edit/VerticalOffset", kWriteBack),
    TL_FIELD(sJobRecord, iEditCropMarkType, "Edit/CropMark/Type", kWriteBack),
    TL_FIELD(sJobRecord, dEditCropMarkWidth, "Edit/CropMark/Width", kWriteBack),
    TL_FIELD(sJobRecord, dEditCropMarkLength, "Edit/CropMark/Length", kWriteBack),
    TL_FIELD(sJobRecord, iFooterUseFooter, "Footer/UseFooter", kWriteBack),
    TL_FIELD(sJobRecord, iFooterUseCMM, "Footer/UseCMM", kWriteBack),
    TL_FIELD(sJobRecord, iFooterControlstripMode, "Footer/ControlstripMode", kWriteBack),
    TL_FIELD(sJobRecord, iFooterControlstripCMM, "Footer/ControlstripCMM", kWriteBack),
    TL_FIELD(sJobRecord, cFooterControlstripFile, "Footer/ControlstripFile", kWriteBack),
    TL_FIELD(sJobRecord, iFooterPosition, "Footer/Position", kWriteBack),
    TL_FIELD(sJobRecord, cFooterUserDefComment, "Footer/UserDefComment", kWriteBack),
    TL_FIELD(sJobRecord, cFooterPSDAssessment, "Footer/PSDAssessment", kWriteBack),
    TL_FIELD(sJobRecord, iOutputCopyCount, "Output/CopyCount", kWriteBack),
    TL_FIELD(sJobRecord, iOutputActivateCopyCount, "Output/ActivateCopyCount", kWriteBack),
    TL_FIELD(sJobRecord, iOutputSortCopies, "Output/SortCopies", kWriteBack),
    TL_FIELD(sJobRecord, iOutputBeginPage, "Output/BeginPage", kWriteBack),
    TL_FIELD(sJobRecord, iOutputEndPage, "Output/EndPage", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowConnectedPrinterID, "Workflow/ConnectedPrinter/ID", kReadOnly),
    TL_FIELD(sJobRecord, iOutputPrnPrinterModel, "Output/Prn/Printer/Model", kReadOnly),
    TL_FIELD(sJobRecord, cOutputPrnPrinterModelName, "Output/Prn/Printer/ModelName", kReadOnly),
    TL_FIELD(sJobRecord, cOutputPrnInfoManufacturerPrnName, "Output/Prn/Info/Manufacturer/PrnName",
             kReadOnly),
    TL_FIELD(sJobRecord, dOutputPrnMediaSizeWidth, "Output/Prn/Media/Size/Width", kReadOnly),
    TL_FIELD(sJobRecord, dOutputPrnMediaSizeHeight, "Output/Prn/Media/Size/Height", kReadOnly),
    TL_FIELD(sJobRecord, dOutputPrnMediaMarginLeft, "Output/Prn/Media/Margin/Left", kReadOnly),
    TL_FIELD(sJobRecord, dOutputPrnMediaMarginTop, "Output/Prn/Media/Margin/Top", kReadOnly),
    TL_FIELD(sJobRecord, dOutputPrnMediaMarginRight, "Output/Prn/Media/Margin/Right", kReadOnly),
    TL_FIELD(sJobRecord, dOutputPrnMediaMarginBottom, "Output/Prn/Media/Margin/Bottom", kReadOnly),
    TL_FIELD(sJobRecord, cCMMPaperProfile, "CMM/PaperProfile", kWriteBack),
    TL_FIELD(sJobRecord, cOutputPrnLinearizationBPLPath, "Output/Prn/Linearization/BPLPath",
             kWriteBack),
    TL_FIELD(sJobRecord, cOutputPrnMediaName, "Output/Prn/Media/Name", kReadOnly),
    TL_FIELD(sJobRecord, iJobIdentificationStatus, "Job/Identification/Status", kReadOnly),
    TL_FIELD(sJobRecord, cWorkflowSpotColorTable, "Workflow/SpotColorTable", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowSpotColorSortMode, "Workflow/SpotColorSortMode", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowReplaceSpotAction, "Workflow/ReplaceSpotAction", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowRemoteActive, "Workflow/Remote/Active", kWriteBack),
    TL_FIELD(sJobRecord, cWorkflowRemoteOutFolder, "Workflow/RemoteOutFolder", kWriteBack),
    TL_FIELD(sJobRecord, iWorkflowRemoteCompressionType, "Workflow/Remote/CompressionType",
             kWriteBack),
    TL_FIELD(sJobRecord, cOutputOutputFilePath, "Output/OutputFilePath", kReadOnly),
    TL_FIELD(sJobRecord, cOutputOutputProfile, "Output/OutputProfile", kReadOnly),
    TL_FIELD(sJobRecord, iProcessOutputColorspace, "Process/OutputColorspace", kReadOnly),
    TL_FIELD(sJobRecord, iOutputFileCompression, "Output/File/Compression", kReadOnly),
    TL_FIELD(sJobRecord, dOutputResolutionX, "Output/ResolutionX", kReadOnly),
    TL_FIELD(sJobRecord, dOutputResolutionY, "Output/ResolutionY", kReadOnly),
};

// Rows for sWorkflowRecord. Only "Workflow/ConnectedPrinter/ID" and "Workflow/Type" are read-only
// here. "Workflow/Onebit/Detection" and "Workflow/Onebit/ColorInFile" both name the member
// iWorkflowOnebitColorInFile, so they have the same offset and room. AddFieldMapping tells rows
// apart by key and not by offset, which is why both survive; code that walks the rows meets that
// member twice, first under "Workflow/Onebit/Detection".
constexpr FieldRow kWorkflowFields[] = {
    TL_FIELD(sWorkflowRecord, iWorkflowConnectedPrinterID, "Workflow/ConnectedPrinter/ID",
             kReadOnly),
    TL_FIELD(sWorkflowRecord, iWorkflowUserID, "Workflow/UserID", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowServerID, "Workflow/ServerID", kWriteBack),
    TL_FIELD(sWorkflowRecord, iGeneralID, "General/ID", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowGroupID, "Workflow/GroupID", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowType, "Workflow/Type", kReadOnly),
    TL_FIELD(sWorkflowRecord, cWorkflowName, "Workflow/Name", kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowDescription, "Workflow/Description", kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowCreationDate, "Workflow/CreationDate", kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowCreator, "Workflow/Creator", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowCalculateSize, "Workflow/CalculateSize", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowUseCropBox, "Workflow/UseCropBox", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowUseInRIPSeparations, "Workflow/UseInRIPSeparations",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOverprintPreview, "Workflow/OverprintPreview", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowTiffITPriority, "Workflow/TiffITPriority", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOnebitTimeout, "Workflow/Onebit/Timeout", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOnebitFilecount, "Workflow/Onebit/Filecount", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOnebitSeparatePath, "Workflow/Onebit/SeparatePath",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOnebitColorInFile, "Workflow/Onebit/Detection", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOnebitColorInFile, "Workflow/Onebit/ColorInFile",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOnebitScanForward, "Workflow/Onebit/ScanForward",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowOnebitMask, "Workflow/Onebit/Mask", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowRemoteJobsPresetMode, "Workflow/RemoteJobsPresetMode",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowJobDetectionType, "Workflow/JobDetectionType", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowScanInterval, "Workflow/ScanInterval", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowJobDetectionSpecials, "Workflow/JobDetectionSpecials",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowHotFolder, "Workflow/HotFolder", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowTiffITIgnoreChar, "Workflow/TiffITIgnoreChar", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowScitexIgnoreChar, "Workflow/ScitexIgnoreChar", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowTiffITFinalPage, "Workflow/TiffITFinalPage", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowScitexFinalPage, "Workflow/ScitexFinalPage", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowPAPSpoolerActive, "Workflow/PAPSpoolerActive", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMActive, "CMM/Active", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMSolidBlack, "CMM/SolidBlack", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMBlackPointCompensation, "CMM/BlackPointCompensation", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMSolidBlackLimit, "CMM/SolidBlackLimit", kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMReferenceProfileCMYK, "CMM/ReferenceProfileCMYK", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMRenderIntentCMYK, "CMM/RenderIntentCMYK", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMUseEmbeddedProfileSource, "CMM/UseEmbeddedProfileSource",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMReferenceProfileRGB, "CMM/ReferenceProfileRGB", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMRenderIntentRGB, "CMM/RenderIntentRGB", kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMReferenceProfileGray, "CMM/ReferenceProfileGray", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMRenderIntentGray, "CMM/RenderIntentGray", kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMReferenceProfileCLR6, "CMM/ReferenceProfileCLR6", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMRenderIntentCLR6, "CMM/RenderIntentCLR6", kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMDestinationProfile, "CMM/DestinationProfile", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMDestinationColorspace, "CMM/DestinationColorspace", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMDestinationRenderintent, "CMM/DestinationRenderintent",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMUseEmbeddedProfileDestination,
             "CMM/UseEmbeddedProfileDestination", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMUseVisualCorrection, "CMM/UseVisualCorrection", kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMVisualCorrection, "CMM/VisualCorrection", kWriteBack),
    TL_FIELD(sWorkflowRecord, iCMMUsePlateCompensation, "CMM/UsePlateCompensation", kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMPlateCompensation, "CMM/PlateCompensation", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditQualityMode, "Edit/QualityMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowPrintSeparations, "Workflow/PrintSeparations", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowSeparationsBlack, "Workflow/SeparationsBlack", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditMirror, "Edit/Mirror", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditInvert, "Edit/Invert", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditScaleMode, "Edit/ScaleMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditScaleFactorX, "Edit/ScaleFactorX", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditScaleFactorY, "Edit/ScaleFactorY", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditScaleWidth, "Edit/ScaleWidth", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditScaleHeight, "Edit/ScaleHeight", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditRotationMode, "Edit/RotationMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditAlignment, "Edit/Alignment", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditAdditionalOffsets, "Edit/AdditionalOffsets", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditHorizontalOffset, "Edit/HorizontalOffset", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditVerticalOffset, "Edit/VerticalOffset", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditPaperFormatID, "Edit/PaperFormatID", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditPaperWidth, "Edit/PaperWidth", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditPaperHeight, "Edit/PaperHeight", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditPaperLeftMargin, "Edit/PaperLeftMargin", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditPaperTopMargin, "Edit/PaperTopMargin", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditPaperRightMargin, "Edit/PaperRightMargin", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditPaperBottomMargin, "Edit/PaperBottomMargin", kWriteBack),
    TL_FIELD(sWorkflowRecord, iEditCropMarkType, "Edit/CropMark/Type", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditCropMarkWidth, "Edit/CropMark/Width", kWriteBack),
    TL_FIELD(sWorkflowRecord, dEditCropMarkLength, "Edit/CropMark/Length", kWriteBack),
    TL_FIELD(sWorkflowRecord, iFooterUseFooter, "Footer/UseFooter", kWriteBack),
    TL_FIELD(sWorkflowRecord, iFooterUseCMM, "Footer/UseCMM", kWriteBack),
    TL_FIELD(sWorkflowRecord, iFooterControlstripMode, "Footer/ControlstripMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iFooterControlstripCMM, "Footer/ControlstripCMM", kWriteBack),
    TL_FIELD(sWorkflowRecord, cFooterControlstripFile, "Footer/ControlstripFile", kWriteBack),
    TL_FIELD(sWorkflowRecord, iFooterPosition, "Footer/Position", kWriteBack),
    TL_FIELD(sWorkflowRecord, cFooterUserDefComment, "Footer/UserDefComment", kWriteBack),
    TL_FIELD(sWorkflowRecord, cFooterPSDAssessment, "Footer/PSDAssessment", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputCopyCount, "Output/CopyCount", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputActivateCopyCount, "Output/ActivateCopyCount", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputSortCopies, "Output/SortCopies", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingFillMode, "Nesting/FillMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingTimerMode, "Nesting/TimerMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, dNestingLineLevel, "Nesting/LineLevel", kWriteBack),
    TL_FIELD(sWorkflowRecord, dNestingAreaLevel, "Nesting/AreaLevel", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingTimeout, "Nesting/Timeout", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingPositioningMethod, "Nesting/PositioningMethod", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingAllowRotation, "Nesting/AllowRotation", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingFooterForAll, "Nesting/FooterForAll", kWriteBack),
    TL_FIELD(sWorkflowRecord, dNestingGapHorizontal, "Nesting/GapHorizontal", kWriteBack),
    TL_FIELD(sWorkflowRecord, dNestingGapVertical, "Nesting/GapVertical", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingContactMode, "Nesting/Contact/Mode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iNestingContactScalingMode, "Nesting/Contact/ScalingMode",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputPrnPrinterClass, "Output/Prn/Printer/Class", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputPrnCuttingMode, "Output/Prn/Cutting/Mode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputPrnMediaSizeID, "Output/Prn/Media/Size/ID", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputPrnSpecificMediaSource, "Output/Prn/Specific/MediaSource",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaSizeWidth, "Output/Prn/Media/Size/Width", kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaSizeHeight, "Output/Prn/Media/Size/Height",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaMarginLeft, "Output/Prn/Media/Margin/Left",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaMarginTop, "Output/Prn/Media/Margin/Top", kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaMarginRight, "Output/Prn/Media/Margin/Right",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaMarginBottom, "Output/Prn/Media/Margin/Bottom",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cCMMPaperProfile, "CMM/PaperProfile", kWriteBack),
    TL_FIELD(sWorkflowRecord, cOutputPrnLinearizationBPLPath, "Output/Prn/Linearization/BPLPath",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cOutputPrnMediaName, "Output/Prn/Media/Name", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowInputState, "Workflow/InputState", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowOutputState, "Workflow/OutputState", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowVerifyActive, "Workflow/Verify/Active", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowVerifyMeasurementWorkflow,
             "Workflow/Verify/MeasurementWorkflow", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowVerifyDeltaEMode, "Workflow/Verify/DeltaEMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, cRemoteMeasurementFormat, "Remote/Measurement/Format", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowVerifyLabReference, "Workflow/Verify/LabReference",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowSpotColorTable, "Workflow/SpotColorTable", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowSpotColorSortMode, "Workflow/SpotColorSortMode", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowReplaceSpotAction, "Workflow/ReplaceSpotAction", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowRemoteActive, "Workflow/Remote/Active", kWriteBack),
    TL_FIELD(sWorkflowRecord, cWorkflowRemoteOutFolder, "Workflow/RemoteOutFolder", kWriteBack),
    TL_FIELD(sWorkflowRecord, iWorkflowRemoteCompressionType, "Workflow/Remote/CompressionType",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, cOutputQualityName, "Output/Quality/Name", kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputInputRipResolutionX, "Output/Input/RipResolutionX",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputInputRipResolutionY, "Output/Input/RipResolutionY",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputPrnSpecificPrintDirection,
             "Output/Prn/Specific/PrintDirection", kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaSpecFeedAdjust, "Output/Prn/Media/Spec/FeedAdjust",
             kWriteBack),
    TL_FIELD(sWorkflowRecord, dOutputPrnMediaPaperLengthTarget,
             "Output/Prn/Media/PaperLengthTarget", kWriteBack),
    TL_FIELD(sWorkflowRecord, iOutputPrnSpecificInkType, "Output/Prn/Specific/InkType", kWriteBack),
};

// Rows for sUserRecord. "User/Instance" is the one read-only row. "General/ID" and "User/ID" are
// separate members with separate offsets, so setting one does not set the other.
constexpr FieldRow kUserFields[] = {
    TL_FIELD(sUserRecord, iGeneralID, "General/ID", kWriteBack),
    TL_FIELD(sUserRecord, iUserID, "User/ID", kWriteBack),
    TL_FIELD(sUserRecord, iUserGroup, "User/Group", kWriteBack),
    TL_FIELD(sUserRecord, iUserAccessLevel, "User/AccessLevel", kWriteBack),
    TL_FIELD(sUserRecord, iUserLocked, "User/Locked", kWriteBack),
    TL_FIELD(sUserRecord, cUserName, "User/Name", kWriteBack),
    TL_FIELD(sUserRecord, cUserDescription, "User/Description", kWriteBack),
    TL_FIELD(sUserRecord, iUserInstance, "User/Instance", kReadOnly),
    TL_FIELD(sUserRecord, cUserPassword, "User/Password", kWriteBack),
};

// Rows for sPrinterRecord. "Output/Prn/Specific/PrintQuality" is the one read-only row. Some keys
// also occur in the job table with the other flag: "Output/Prn/Printer/ModelName" is written back
// here but read-only for a job. The macro is undefined after this table, so a further record table
// has to be placed before that point.
constexpr FieldRow kPrinterFields[] = {
    TL_FIELD(sPrinterRecord, iOutputPrnPrinterClass, "Output/Prn/Printer/Class", kWriteBack),
    TL_FIELD(sPrinterRecord, cOutputPrnPrinterModelName, "Output/Prn/Printer/ModelName",
             kWriteBack),
    TL_FIELD(sPrinterRecord, cOutputPrnInfoManufacturerPrnName,
             "Output/Prn/Info/Manufacturer/PrnName", kWriteBack),
    TL_FIELD(sPrinterRecord, cOutputPrnConfigDescription, "Output/Prn/Config/Description",
             kWriteBack),
    TL_FIELD(sPrinterRecord, cPortName, "Port/Name", kWriteBack),
    TL_FIELD(sPrinterRecord, iPortType, "Port/Type", kWriteBack),
    TL_FIELD(sPrinterRecord, iPortIpProtocol, "Port/Ip/Protocol", kWriteBack),
    TL_FIELD(sPrinterRecord, iPortIpRawPort, "Port/Ip/Raw/Port", kWriteBack),
    TL_FIELD(sPrinterRecord, cPortIpLprName, "Port/Ip/Lpr/Name", kWriteBack),
    TL_FIELD(sPrinterRecord, iOutputPrnSpecificPrintQuality, "Output/Prn/Specific/PrintQuality",
             kReadOnly),
    TL_FIELD(sPrinterRecord, iOutputPrnPrinterOnlineState, "Output/Prn/Printer/OnlineState",
             kWriteBack),
    TL_FIELD(sPrinterRecord, iOutputPrnPrinterRipAndPrint, "Output/Prn/Printer/RipAndPrint",
             kWriteBack),
    TL_FIELD(sPrinterRecord, iOutputPrnSpecificPrintDirection, "Output/Prn/Specific/PrintDirection",
             kWriteBack),
    TL_FIELD(sPrinterRecord, dOutputPrnMediaSpecFeedAdjust, "Output/Prn/Media/Spec/FeedAdjust",
             kWriteBack),
};

#undef TL_FIELD

// Pairs a ticket type with one key path. It carries no offset or value type, because a
// notification key need not have a field in a record: "Print/ErrorMessage", listed for type 3,
// appears in none of the field tables above.
struct NotificationKey {
  // The plain number of the ticket type. 0 is an ordinary type here and does not mean that the
  // type is missing.
  int32_t ticketType;
  const char* key;
};

// The rows are grouped by type for reading only; the constructor files each one under its own
// type, so their order has no effect on which keys a type gets. The same text may be listed for
// several types and counts for each of them: "General/Position" stands under 1, 2 and 7. The types
// that occur are 0, 1, 2, 3, 6, 7, 8, 16 and 18, and a key added under a new number makes that
// type a candidate for NotificationTypes without further code.
constexpr NotificationKey kNotificationKeys[] = {
    {0, "System/InstalledMemory"},
    {0, "System/AvailableMemory"},
    {0, "System/UsedMemory"},
    {0, "System/InstalledHDMemory"},
    {0, "System/AvailableHDMemory"},
    {0, "System/UsedHDMemory"},
    {0, "System/SpotcolorTable"},
    {0, "System/ControlStrip"},
    {0, "System/Logo/TicketID"},
    {0, "System/Linearisation/Visual"},
    {0, "System/Linearisation/LAB"},
    {0, "System/Linearisation/Plate"},
    {0, "System/ReferenceProfile/CMYK"},
    {0, "System/ReferenceProfile/RGB"},
    {0, "System/ReferenceProfile/GRAY"},
    {0, "System/ReferenceProfile/CLR6"},
    {0, "System/PAPSpoolerState"},
    {0, "System/ServerUp"},
    {0, "System/UsePANTONE_PLUSSpotColorTable"},
    {1, "General/Position"},
    {1, "User/Name"},
    {1, "User/Locked"},
    {1, "User/Instance"},
    {2, "General/Position"},
    {2, "Workflow/Name"},
    {2, "Workflow/OutputState"},
    {2, "Workflow/InputState"},
    {2, "CMM/Active"},
    {2, "Nesting/FillMode"},
    {2, "Workflow/Verify/Active"},
    {2, "Workflow/Tiling/Active"},
    {2, "Workflow/ConnectedUser/ID"},
    {2, "Workflow/ConnectedPrinter/ID"},
    {3, "Input/Exif/GPS/DateStamp"},
    {3, "Process/Progress/Percent"},
    {3, "Print/Progress/Percent"},
    {3, "Process/Progress/Message"},
    {3, "Output/Progress/Message"},
    {3, "Print/Progress/Message"},
    {3, "Print/ErrorMessage"},
    {3, "Output/Progress/Percent"},
    {3, "Input/InputWidthMM"},
    {3, "Input/InputHeightMM"},
    {3, "Input/FileSize"},
    {3, "Process/ErrorMessage"},
    {3, "Input/FileCount"},
    {3, "Input/PageCount"},
    {3, "Output/Preview/PageCount"},
    {3, "Output/Prn/PageCount"},
    {3, "Nesting/Process/PosiAlgSuccess"},
    {3, "General/ParentID"},
    {3, "Input/Nesting/Page"},
    {3, "Input/Nesting/CopyCounter"},
    {3, "Input/Nesting/PageLocked"},
    {3, "Job/AnalyseTime"},
    {3, "Job/PreviewTime"},
    {3, "Job/ProcessTime"},
    {3, "Job/PrintTime"},
    {3, "ColorAdjustment/Changed"},
    {3, "Workflow/Processing/Priority"},
    {3, "Job/Display/Status"},
    {3, "Job/Display/Priority"},
    {3, "Output/Prn/Specific/MediaSourceName"},
    {3, "Output/Input/RipResolutionX"},
    {3, "Output/Input/RipResolutionY"},
    {3, "Output/Prn/Printer/ResolutionX"},
    {3, "Output/Prn/Printer/ResolutionY"},
    {3, "Input/Photometric"},
    {3, "Remote/Measurement/Values/Approval"},
    {3, "Remote/Measurement/Values/Measured"},
    {3, "Remote/Measurement/Values/Preset"},
    {3, "Job/Accounting/UsedInk"},
    {3, "Job/Accounting/UsedMedia"},
    {3, "Process/InfoMessage"},
    {3, "Output/CopyCount"},
    {3, "Input/SubType"},
    {3, "Remote/ShowInVerifier"},
    {3, "Process/Updl/Instance"},
    {6, "Port/Status/RequestResult"},
    {6, "Port/Status/Error/SysMessage"},
    {6, "Port/Status/Consumable/Medianame"},
    {6, "Port/Status/Consumable/Name"},
    {6, "Port/Status/Consumable/Value"},
    {6, "Port/Status/General"},
    {7, "General/Position"},
    {7, "Output/Prn/Printer/ModelName"},
    {7, "Output/Prn/Printer/Class"},
    {7, "Output/Prn/Info/Manufacturer/PrnName"},
    {7, "Output/Prn/Printer/OnlineState"},
    {8, "Workflow/Name"},
    {16, "ColorAdjustment/PresetName"},
    {18, "CMM/PresetName"},
};

}  // namespace

// Fills both containers from the constant tables, field rows first and notification keys second.
// The two halves do not depend on each other, so a key can be in one, in both or in neither:
// "CMM/Active" of type 2 is a notification key as well as a field key. After this the contents
// stay as they are for users of Get, since the two Add methods are not const.
KeyDictionary::KeyDictionary() {
  // Brings tables of different lengths into one shape. Each table is an array type of its own
  // size, so a common loop needs a pointer to the first row and a separate count.
  struct Record {
    int32_t ticketType;
    const FieldRow* rows;
    size_t count;
  };
  // A new record table needs a line here as well as its rows; without it the rows compile but
  // never reach the dictionary. std::size is taken where the array type is still known, because
  // the pointer next to it no longer carries the length.
  const Record records[] = {
      {COM_RECORD_JOB, kJobFields, std::size(kJobFields)},
      {COM_RECORD_WORKFLOW, kWorkflowFields, std::size(kWorkflowFields)},
      {COM_RECORD_USER, kUserFields, std::size(kUserFields)},
      {COM_RECORD_PRINTER, kPrinterFields, std::size(kPrinterFields)},
  };
  for (const Record& record : records)
    for (size_t i = 0; i < record.count; ++i) {
      const FieldRow& row = record.rows[i];
      // The record constant is passed as the ticket type, so FieldMap has to be asked with the
      // same COM_RECORD_ value to get these rows back.
      AddFieldMapping(row.key, record.ticketType, row.valueType, row.offset, row.room,
                      row.writeBack);
    }
  // The arguments swap places on the way: the row holds the type first, while the method takes the
  // key first.
  for (const NotificationKey& row : kNotificationKeys) AddNotificationKey(row.key, row.ticketType);
}

// The instance is a local static, so it is built on the first call and not at program start. The
// language lets one thread run the constructor while others that arrive meanwhile wait for it, so
// no lock is needed here. Callers receive a const reference and share one dictionary; later calls
// cost little more than the check that it exists.
const KeyDictionary& KeyDictionary::Get() {
  static NoDestructor<KeyDictionary> dictionary;
  return *dictionary;
}

// Adds a row for a key of one ticket type, or replaces the row already there, so that a type never
// holds two rows with the same key. The last call wins: adding "User/ID" twice for one type, first
// with offset 4 and then with offset 8, leaves a single row with offset 8. The same key under
// another type is a different row and is not touched.
void KeyDictionary::AddFieldMapping(const char* key, int32_t ticketType, int32_t valueType,
                                    int32_t offset, int32_t room, bool writeBack) {
  // The flag is stored as a byte, 1 for written back and 0 for read-only. The key is handed over
  // as a pointer, so a caller must not pass a buffer that it will free or reuse.
  const sFieldMapping row{key,    ticketType, valueType,
                          offset, room,       static_cast<uint8_t>(writeBack)};
  // The index operator creates an empty list when the type is new, so the first row of a type
  // needs no special case. The reference spares a second lookup for the push_back below.
  std::vector<sFieldMapping>& rows = fields_[ticketType];
  // Compares texts and not pointers, since equal literals from different places may have different
  // addresses. The scan is linear, so loading a table of n rows takes about n * n / 2 comparisons:
  // 10 rows need 45. Through Get this cost arises once, while the dictionary is built.
  for (sFieldMapping& old : rows)
    if (std::strcmp(old.pKey, key) == 0) {
      // Overwrites in place, so the replaced row keeps its position and the order that FieldMap
      // shows does not change.
      old = row;
      return;
    }
  // Appending keeps the order of the source table. It may also move the rows in memory, so a
  // pointer to a single row must not be kept across a call of this method.
  rows.push_back(row);
}

// Files the key under its type and creates the type's set on first use. Neither the type's range
// nor the key's text is checked here; NotificationTypes does the range check when it lists the
// types.
void KeyDictionary::AddNotificationKey(const char* key, int32_t ticketType) {
  notification_keys_[ticketType].insert(key);
}

// Returns the rows of one record type by reference, without copying them. The reference belongs to
// the dictionary, and for the shared instance from Get it can be kept. An unknown type is a normal
// case: the caller gets an empty list that it can loop over without a test.
const std::vector<sFieldMapping>& KeyDictionary::FieldMap(int32_t ticketType) const {
  // find is used because the index operator would add an empty list for each unknown type asked
  // for, and it cannot be called in a const method.
  auto it = fields_.find(ticketType);
  // The empty list is a member and not a local, so that the returned reference stays valid after
  // the call.
  return it == fields_.end() ? no_fields_ : it->second;
}

// Adds to what the caller's set already holds and does not clear it, so the keys of several types
// can be gathered by calling this once for each type. Called for 1 and then for 8, it leaves the
// four keys of type 1 together with "Workflow/Name". A type without keys leaves the set as it was.
void KeyDictionary::CollectNotificationKeys(std::set<std::string>& keys, int32_t ticketType) const {
  // TICKET_ALL accepts each type in turn; a single type is found by the same walk. Because the
  // target is a set, a key shared by types appears once: with TICKET_ALL, "General/Position" comes
  // from 1, 2 and 7 but is stored a single time.
  for (const auto& [type, set] : notification_keys_)
    if (ticketType == TICKET_ALL || type == ticketType) keys.insert(set.begin(), set.end());
}

// Lists the ticket types that have at least one notification key. Each type appears once, as it is
// a key of the map, and the result is a fresh vector that the caller owns.
std::vector<int32_t> KeyDictionary::NotificationTypes() const {
  std::vector<int32_t> types;
  // Both bounds matter to a caller that uses the result to index an array of TICKET_MAX_TYPES
  // elements: 0 is accepted, while a negative number and TICKET_MAX_TYPES itself are left out.
  // Types dropped here still have their keys, and CollectNotificationKeys still finds them.
  for (const auto& [type, set] : notification_keys_)
    if (!set.empty() && type >= 0 && type < TICKET_MAX_TYPES) types.push_back(type);
  return types;
}

// A shortcut for callers that do not need the dictionary itself. It works on the shared instance,
// so the first call may be the one that builds the tables. The rules of the method apply
// unchanged: keys are added to the given set, and TICKET_ALL selects the keys of all types.
void CollectNotificationKeys(std::set<std::string>& keys, int32_t ticketType) {
  KeyDictionary::Get().CollectNotificationKeys(keys, ticketType);
}
