/* TESSARIN.EXE: an MS-DOS executable of the small model. After the 32-byte
 * header comes the code, addressed from offset 0 of its own segment; the
 * next paragraph starts the data segment: read-only data, initialised data,
 * then (not in the file) .bss and the stack. DS, ES and SS all hold the data
 * segment, so the compiler's flat pointers reach every object of the
 * program. The header has no relocations: crt0 derives the data segment
 * from CS. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* The deepest use measured (a view of a 64 KB file, the selector with views)
 * was under 2 KB. */
STACK_BYTES = 0x2000;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                  /* "MZ" */
        SHORT(__file_bytes % 512)                      /* bytes in the last page */
        SHORT((__file_bytes + 511) / 512)              /* pages of 512 bytes */
        SHORT(0)                                       /* relocations */
        SHORT(2)                                       /* header paragraphs */
        SHORT(__extra_paragraphs)                      /* minimum beyond the image */
        SHORT(0xFFFF)                                  /* maximum: crt0 shrinks the block */
        SHORT(__code_paragraphs)                       /* SS, from the image's start */
        SHORT(__stack_top)                             /* SP */
        SHORT(0)                                       /* checksum, unused */
        SHORT(_start)                                  /* IP */
        SHORT(0)                                       /* CS, from the image's start */
        SHORT(0x1C)                                    /* relocation table, empty */
        SHORT(0)                                       /* overlay number */
        LONG(0)                                        /* up to 32 bytes */
    }

    .text 0 : AT(32)
    {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __code_paragraphs = (SIZEOF(.text) + 15) / 16;

    .data 0 : AT(32 + __code_paragraphs * 16)
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        . = ALIGN(16);
    }

    .bss (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }

    __stack_top = __bss_end + STACK_BYTES;
    __file_bytes = 32 + __code_paragraphs * 16 + SIZEOF(.data);
    __extra_paragraphs = (__stack_top - SIZEOF(.data) + 15) / 16;
    /* The whole program's memory from the PSP on, for INT 21h AH=4Ah. */
    __program_paragraphs = 16 + __code_paragraphs + __stack_top / 16;

    /DISCARD/ :
    {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.*)
    }
}

ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit one 64 KB segment")
ASSERT(__stack_top <= 0xFFF0, "data, .bss and the stack do not fit one 64 KB segment")
