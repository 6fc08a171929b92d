// SCRDUMP.COM FILE: writes the colour text screen (B800:0000, 4000 bytes)
// and then the cursor's column and row (from the BIOS data area) to FILE.
// The DOS tests run it right after TESSARIN in the same session, so the
// file holds the screen TESSARIN left.
        .code16
        .text
        .globl _start
_start:
        cld
        // The name: the command tail without its leading blanks, ended at CR.
        mov     $0x81, %si
1:      lodsb
        cmp     $' ', %al
        je      1b
        cmp     $0x0D, %al
        je      fail
        lea     -1(%si), %dx
2:      lodsb
        cmp     $' ', %al
        ja      2b
        movb    $0, -1(%si)

        mov     $0x3C00, %ax            // create, normal attribute
        xor     %cx, %cx
        int     $0x21
        jc      fail
        mov     %ax, %bx

        // The screen and the cursor into a buffer of our own.
        push    %ds
        mov     $0xB800, %ax
        mov     %ax, %ds
        xor     %si, %si
        mov     $buffer, %di
        mov     $2000, %cx
        rep movsw
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x50, %ax               // page 0: column, row
        pop     %ds
        stosw

        mov     $0x4000, %ax
        mov     $4002, %cx
        mov     $buffer, %dx
        int     $0x21
        jc      fail
        cmp     $4002, %ax
        jne     fail
        mov     $0x3E00, %ax
        int     $0x21
        jc      fail
        mov     $0x4C00, %ax
        int     $0x21

fail:   mov     $0x4C01, %ax
        int     $0x21

        .bss
buffer: .skip   4002
