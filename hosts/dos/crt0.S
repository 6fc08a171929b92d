// Start-up of TESSARIN.EXE. DOS enters here with CS at the code, DS and ES
// at the PSP and SS:SP from the header. The compiled code is 32-bit code in
// 16-bit segments (operand and address size prefixes), so it needs a 386 and
// expects DS = ES = SS and the high half of ESP clear.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        mov     %es, %bx                        // the PSP
        mov     %cs, %ax
        add     $__code_paragraphs, %ax         // the data segment follows the code
        cli
        mov     %ax, %ss
        movl    $__stack_top, %esp
        sti
        mov     %ax, %ds
        mov     %ax, %es

        // Zero .bss: every global of the program starts zeroed.
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb

        mov     %bx, DosPspSegment

        // The command tail, PSP:80h (length byte, text, CR), into the
        // program's own data.
        mov     $DosCommandTail, %di
        mov     $0x80, %si
        mov     $128, %cx
        mov     %bx, %fs
        rep movsb %fs:(%si), %es:(%di)

        // Give DOS back all memory beyond the program's, so that the file
        // buffer's 64 KB can be allocated.
        mov     %bx, %es
        mov     $__program_paragraphs, %bx
        mov     $0x4A, %ah
        int     $0x21
        mov     %ds, %ax
        mov     %ax, %es

        // Static initialisers.
        mov     $__init_array_start, %si
1:      cmp     $__init_array_end, %si
        jae     2f
        push    %si
        calll   *(%si)
        pop     %si
        add     $4, %si
        jmp     1b

2:      calll   DosMain
        mov     $0x4C00, %ax                    // not reached: DosMain ends the process
        int     $0x21

// A stand-in for the keyboard's interrupt handler while IRQ 1 is unmasked
// again after the program read port 60h itself: it takes the code that
// waited, acknowledges the interrupt and keeps no key.
        .globl  DosDropKeyboardCode
DosDropKeyboardCode:
        push    %ax
        in      $0x60, %al
        mov     $0x20, %al
        out     %al, $0x20
        pop     %ax
        iret
