/* A host of libvoxbank in C: builds a kit's data file from its voice list,
   checks it, opens it again and prints the voice table through the
   accessors.

   usage: voice_table APP_FOLDER LIST.lst OUT.dat
   APP_FOLDER holds Flash/database.dat and its configure files (an installed
   share/voxbank/ or examples/app/); the open writes Samples/ into it. */
#include <stdio.h>
#include <voxbank.h>

static void print_message(void* user, const char* caption, const char* text, unsigned int boxType)
{
    (void)user;
    (void)caption;
    fprintf(stderr, "%s%s\n", boxType == 0x10 ? "error: " : "", text);
}

static void print_voice_table(void)
{
    int voices = makeUserVoiceGetTotalVoiceNo();
    int voice, slot;
    printf("%d voices, %d samples\n", voices, makeUserVoiceGetTotalSampleNo());
    for (voice = 0; voice < voices; ++voice) {
        char name[33];
        GetMakeUserVoiceName(voice, name);
        printf("%3d %s\n", voice + 1, name);
        for (slot = 0; slot < 2; ++slot) {
            char path[256];
            GetMakeUserVoicePath(voice, slot, path);
            if (path[0])
                printf("      %s  volume %d  velocity %d-%d\n", path, GetMakeUserVoiceVolume(voice, slot),
                       GetMakeUserVoiceVelLow(voice, slot), GetMakeUserVoiceVelHi(voice, slot));
        }
    }
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s APP_FOLDER LIST.lst OUT.dat\n", argv[0]);
        return 2;
    }
    voxbankSetMessageSink(print_message, NULL);
    voxbankSetApplicationFolder(argv[1]);

    if (!makeuservoice(argv[3], argv[2]))
        return 1;
    if (!makeUserVoiceCheckDatFile(argv[3]))
        return 1;
    /* Empty the table first, so that what follows comes from the file. */
    makeUserVoiceInit();
    if (!makeUserVoiceOpenDatFile(argv[3]))
        return 1;
    print_voice_table();
    return 0;
}
