/* Every integer constant of the module, and the image format version. */

%constant const char *ZEVA_VOICE_LOAD_VERSION = "2.3";

/* ZEVA_TYPE: element type of a descriptor run */
%constant int ZEVA_CHAR = 0;
%constant int ZEVA_INT = 1;
%constant int ZEVA_FLOAT = 2;
%constant int ZEVA_SHORT = 3;

/* voice types */
%constant int ZEVA_VOICE_CONST = 0;
%constant int ZEVA_VOICE_DYNAM = 1;
%constant int ZEVA_VOICE_MODIF = 2;

/* utterance status: even values are stages done, odd ones under way */
%constant int ZEVA_SPURT_EMPTY = 0;
%constant int ZEVA_SPURT_XML_END = 2;
%constant int ZEVA_SPURT_PRON_END = 4;
%constant int ZEVA_SPURT_SYL_END = 6;
%constant int ZEVA_SPURT_PROS_END = 8;
%constant int ZEVA_SPURT_FEAT_END = 10;
%constant int ZEVA_SPURT_LTC_END = 12;

/* error flag */
%constant int ZEVA_OK = 0;
%constant int ZEVA_ERROR = 1;

/* tag position relative to a word */
%constant int ZEVA_XML_START = 0;
%constant int ZEVA_XML_END = 1;
%constant int ZEVA_XML_WITHIN = 2;
%constant int ZEVA_XML_START_END = 3;
%constant int ZEVA_XML_AFTER = 4;

/* lattice time-step status */
%constant int ZEVA_LTC_STATUS_EMPTY = 0;
%constant int ZEVA_LTC_STATUS_RULES = 1;
%constant int ZEVA_LTC_STATUS_PRN = 2;
%constant int ZEVA_LTC_STATUS_TGT = 3;
%constant int ZEVA_LTC_STATUS_JOIN = 4;
%constant int ZEVA_LTC_STATUS_NOMINEE = 5;
%constant int ZEVA_LTC_STATUS_AUDIO = 6;
%constant int ZEVA_LTC_STATUS_PMOD = 7;

/* transcription entry types and prosody-record states */
%constant int ZEVA_ABUF_TRANS_PHONE = 0;
%constant int ZEVA_ABUF_TRANS_WORD = 1;
%constant int ZEVA_ABUF_TRANS_MARK = 2;
%constant int ZEVA_ABUF_TRANS_ERROR = 3;
%constant int ZEVA_ABUF_TRANS_TYPES = 4;
%constant int ZEVA_ABUF_TRANS_STATUS_NODSP = 0;
%constant int ZEVA_ABUF_TRANS_STATUS_DSPTODO = 1;
%constant int ZEVA_ABUF_TRANS_STATUS_DSPDONE = 2;

/* audio store codecs */
%constant int ZEVA_CODEC_LINEAR = 0;
%constant int ZEVA_CODEC_SPEEX_WB = 1;
%constant int ZEVA_CODEC_SPEEX_NB = 2;
%constant int ZEVA_CODEC_SPEEX_UWB = 3;
%constant int ZEVA_CODEC_CELT_0_11 = 8;

/* parametric label modes */
%constant int ZEVA_HTS_MODE_MONO = 0;
%constant int ZEVA_HTS_MODE_FULL = 1;
%constant int ZEVA_HTS_MODE_SYNTH = 2;

/* selectors of the parametric-voice queries */
%constant int ZEVA_HTSVOICE_BLOCK = 0;
%constant int ZEVA_HTSVOICE_NORM_BLOCK = 1;
%constant int ZEVA_HTSVOICE_MODELTYPE_DUR = 0;
%constant int ZEVA_HTSVOICE_MODELTYPE_LF0 = 1;
%constant int ZEVA_HTSVOICE_MODELTYPE_MCP = 2;
%constant int ZEVA_HTSVOICE_MODELTYPE_AP = 3;
%constant int ZEVA_HTSVOICE_DERIV_0 = 0;
%constant int ZEVA_HTSVOICE_DERIV_1 = 1;
%constant int ZEVA_HTSVOICE_DERIV_2 = 2;
%constant int ZEVA_HTSVOICE_STAT_MEAN = 0;
%constant int ZEVA_HTSVOICE_STAT_VAR = 1;
%constant int ZEVA_HTSVOICE_STAT_VOICING = 2;
