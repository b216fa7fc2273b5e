// decode.cpp - the curve reply decoder: settings bytes into a bank's fields, samples as they came.

#include <cstring>

#include "instrument/instrument.h"
#include "store/store.h"

// ---------------------------------------------------------------- tables

static const char coupling_table[4][sizeof waveform::cplg] = {
    " DC",  // 0
    " AC",  // 1
    "GND",  // 2
    "OFF",  // 3
};

static const char trig_position_table[][sizeof waveform::trig_position] = {
    "POST",  // 0
    "MID ",  // 1
    "PRE ",  // 2
};           // 3: no row

static const char trig_source_table[4][sizeof waveform::trig_source] = {
    "VERT",  // 0
    "CH 1",  // 1
    "CH 2",  // 2
    "EXT ",  // 3
};

static const char trig_mode_table[][sizeof waveform::trig_mode] = {
    "NORM  ",    // 0
    "AUTO LVL",  // 1
    "AUTO BL",   // 2
    "SSEQ  ",    // 3
};               // 4 to 7: no row

static const char acq_mode_table[4][sizeof waveform::acq_mode] = {
    "NORM",   // 0
    "ENV ",   // 1
    "AVG ",   // 2
    "C ENV",  // 3
};

template <typename T, int rows>
static constexpr int row_count(const T (&)[rows]) {
    return rows;
}

// ---------------------------------------------------------------- decoder

// Bits 3 to 0 of a settings byte; bits 7 to 4 carry nothing.
static int low_bits(char c) {
    return (unsigned char)c & 0x0F;
}

// The reply, as the serial line received it into buffer:
//
//   ... : s0 s1 s2 ... s15 h h h h ... h h ; NUL
//       |  |                |              |
//       |  settings bytes   sample block   the ";" that ended the reception
//       frame mark: the first ":" at index 1 or later (index 0 is never looked at)
//
// Settings byte n is the character n places after the ":". Only bits 3 to 0 of a
// settings byte carry anything; bits 7 to 4 are ignored.  This table is the one account
// of the settings bytes: the simulator and the link's README point here.
//
//   byte   bit 3          bit 2          bit 1          bit 0
//   -----  -------------  -------------  -------------  -------------------------
//   0      inv            var            coupling index, bits 1-0
//   1      volts-per-division index, bits 3-0
//   2, 3   not looked at
//   4      time-base index, bits 3-0
//   5      readout        xy             x10mag         time-base index, bit 4
//   6      trigger position index,       slope          trigger source index, bit 1
//          bits 1-0
//   7      trigger source trigger mode index, bits 2-0
//          index, bit 0
//   8      time_out       chan_sel       recalled       valid_store
//   9      acquisition mode index,       store_mode     auto_trig
//          bits 1-0
//   10-15  not looked at
//   16-    the sample block: hexadecimal pairs, high digit first, then the instrument's two
//          checksum digits, through the ";"
//
// CH2 carries its channel byte in byte 3 and its volts byte in byte 4 (its source's
// channel_byte in the instrument table), and bytes 0 to 2 are not looked at for it. Its volts byte
// is thus also the byte that holds the low four bits of the time base: that is how the instrument
// lays the reply out, and it is read as it comes.
//
// A flag is stored as the value of its bit (8, 4, 2 or 1), not as 1. An index that
// has no row in its table leaves the field or fields it would fill as they were.
//
// Nothing is written until the whole reply is known to lie within its first buffer_size - 1
// characters (what buffer holds before its NUL) and its sample block within wave_data.
//
// Which source the reply is from decides where its channel bytes stand, whatever record is
// written: a load decodes into a scratch copy of the bank first, exactly as into the bank.
// KEPT: CH2's volts per division follows the low bits of its time base
// KEPT: A reply that starts with ":" is framed by its next ":"
// KEPT: A sample damaged inside an intact reply is shown as it came
// KEPT: A reply with a NUL before its ";" is a "Bad reply"
// KEPT: A setting the tables do not know keeps its old value, blank on a first fetch
// DESIGN: A garbled reply gives "Bad reply", and no bank changes
// DESIGN: F3 loads all of a file or nothing; only the banks it names change
signed char decode_reply(const char *reply, int source, waveform *destin) {
    // The reply ends at its NUL, or where buffer's closing NUL stands should it have none:
    // its text, the ";" included, then fits destin's copy of it with the NUL after it.
    int end = 0;
    while (end < buffer_size - 1 && reply[end] != 0) {
        end++;
    }

    // Every limit is checked before the first write, so a reply that breaks one
    // leaves the bank, its earlier good curve and its valid flag, exactly as it was.
    int p = 1;
    while (p < end && reply[p] != ':') {
        p++;
    }
    if (p >= end) {
        return 0;  // no frame mark after index 0
    }
    const int settings = p + 1;
    const int samples = settings + reply_settings_bytes;
    int semicolon = settings;
    while (semicolon < end && reply[semicolon] != instrument.terminator) {
        semicolon++;
    }
    if (semicolon >= end || semicolon < samples) {
        return 0;  // no ";" at all, or one (or the NUL) among the settings bytes
    }
    const int block_length = semicolon - samples + 1;  // the ";" included
    if (block_length > wave_data_size) {
        return 0;  // the block would run past wave_data
    }
    if (block_length - 1 < reply_checksum_chars) {
        return 0;  // too short to hold its checksum: no instrument sends such a block
    }

    const char *s = &reply[settings];
    // The channel byte; the volts byte follows it.
    const int channel =
        source >= 0 && source < bank_count ? instrument.sources[source].channel_byte : 0;

    // Channel byte: invert, var, coupling.
    destin->inv = (signed char)(low_bits(s[channel]) & 8);
    destin->var = (signed char)(low_bits(s[channel]) & 4);
    std::memcpy(destin->cplg, coupling_table[low_bits(s[channel]) & 3], sizeof destin->cplg);

    // Volts byte: volts per division, text and number from one row.
    int volts = low_bits(s[channel + 1]);
    if (volts < volts_rows) {
        std::memcpy(destin->volts_verbose, volts_table[volts].verbose,
                    sizeof destin->volts_verbose);
        destin->volts_number = volts_table[volts].number;
    }

    // Byte 5: readout, X-Y, magnifier; its bit 0 tops the five-bit time-base index.
    destin->readout = (signed char)(low_bits(s[5]) & 8);
    destin->xy = (signed char)(low_bits(s[5]) & 4);
    destin->x10mag = (signed char)(low_bits(s[5]) & 2);
    int time_base = (low_bits(s[5]) & 1) << 4 | low_bits(s[4]);
    if (time_base < seconds_rows) {
        std::memcpy(destin->seconds_verbose, seconds_table[time_base].verbose,
                    sizeof destin->seconds_verbose);
        destin->seconds_number = seconds_table[time_base].number;
    }

    // Byte 6: trigger position, slope, and the high bit of the trigger source.
    int position = low_bits(s[6]) >> 2;
    if (position < row_count(trig_position_table)) {
        std::memcpy(destin->trig_position, trig_position_table[position],
                    sizeof destin->trig_position);
    }
    destin->slope = (signed char)(low_bits(s[6]) & 2);

    // Byte 7: the low bit of the trigger source, and the trigger mode.
    int trigger_source = (low_bits(s[6]) & 1) << 1 | low_bits(s[7]) >> 3;
    std::memcpy(destin->trig_source, trig_source_table[trigger_source], sizeof destin->trig_source);
    int mode = low_bits(s[7]) & 7;
    if (mode < row_count(trig_mode_table)) {
        std::memcpy(destin->trig_mode, trig_mode_table[mode], sizeof destin->trig_mode);
    }

    // Byte 8: store flags.
    destin->time_out = (signed char)(low_bits(s[8]) & 8);
    destin->chan_sel = (signed char)(low_bits(s[8]) & 4);
    destin->recalled = (signed char)(low_bits(s[8]) & 2);
    destin->valid_store = (signed char)(low_bits(s[8]) & 1);

    // Byte 9: acquisition mode, store mode, auto trigger.
    std::memcpy(destin->acq_mode, acq_mode_table[low_bits(s[9]) >> 2], sizeof destin->acq_mode);
    destin->store_mode = (signed char)(low_bits(s[9]) & 2);
    destin->auto_trig = (signed char)(low_bits(s[9]) & 1);

    // Bytes 10 to 15 are skipped. The samples go in as they came, through the ";";
    // what an earlier, longer block left after it stays.
    std::memcpy(destin->wave_data, &reply[samples], size_t(block_length));
    // The samples are the whole pairs before the checksum's two digits; a lone digit
    // before the checksum is no sample.
    destin->sample_count = short((block_length - 1 - reply_checksum_chars) / 2);
    set_sample_values(destin);
    std::memmove(destin->reply, reply, size_t(semicolon + 1));  // reply may be destin->reply
    destin->reply[semicolon + 1] = 0;

    destin->valid = 1;
    return 1;
}
